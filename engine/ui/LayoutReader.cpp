/*
 * Turns the JSON text of a layout into a tree of widgets, or into an error with a short reason.
 * Both public entries go through read, which parses the text, checks nesting and header, and lets
 * a Builder make the widgets recursively from the root. Any check that fails throws a Failure,
 * which read catches and turns into a result without a root, so a caller never gets half a tree.
 * The entries differ in where the text comes from and how often an error is logged.
 */
#include "engine/ui/LayoutReader.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/base/Log.h"
#include "engine/runtime/Director.h"

namespace engine::ui {
namespace {

using json = nlohmann::json;

// Not derived from std::exception, so read needs a catch of its own for it.
struct Failure {
    LayoutError error;
    std::string detail;
};

// Depth of the parsed document, counted without recursion.
int depthOf(const json& doc, int limit) {
    // A lone number or an empty object has depth 1, and {"root": {}} has 2. The walk stops at the
    // first node past the limit, so the result is then limit + 1 and not the true depth.
    std::vector<std::pair<const json*, int>> stack{{&doc, 1}};
    int deepest = 0;
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        if (deepest > limit) return deepest;
        if (node->is_structured()) {
            for (const auto& child : *node) stack.push_back({&child, depth + 1});
        }
    }
    return deepest;
}

// Only a missing key gives the fallback; a key with a wrong value, null included, fails the whole
// layout.
float number(const json& obj, const char* key, float fallback) {
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    if (!it->is_number()) throw Failure{LayoutError::BadShape, std::string("\"") + key + "\" is not a number"};
    double v = it->get<double>();
    if (!std::isfinite(v)) throw Failure{LayoutError::BadShape, std::string("\"") + key + "\" is not finite"};
    // A double beyond float's range has no float value; no position, size,
    // anchor or z-order of a page comes near this bound.
    if (std::fabs(v) > LayoutReader::kMaxNumber) {
        throw Failure{LayoutError::BadShape, std::string("\"") + key + "\" is out of range"};
    }
    return static_cast<float>(v);
}

// Each half falls back by itself: an anchor of {"x": 0} becomes (0, 0.5).
Vec2 pair(const json& obj, const char* key, const char* a, const char* b, Vec2 fallback) {
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    if (!it->is_object()) throw Failure{LayoutError::BadShape, std::string("\"") + key + "\" is not an object"};
    return {number(*it, a, fallback.x), number(*it, b, fallback.y)};
}

// Serves one document: the widget count runs on through the whole recursion and is never reset.
class Builder {
public:
    explicit Builder(std::string file) : file_(std::move(file)) {}

    Widget* build(const json& node, int depth) {
        // The root is at depth 1, so 32 levels pass and the 33rd fails. Both limits are checked
        // before a widget is created.
        if (depth > LayoutReader::kMaxDepth) throw Failure{LayoutError::TooDeep, "nested too deeply"};
        if (++count_ > LayoutReader::kMaxWidgets) throw Failure{LayoutError::TooManyWidgets, "too many widgets"};
        if (!node.is_object()) throw Failure{LayoutError::BadShape, "a widget is not an object"};
        auto type = node.find("type");
        if (type == node.end() || !type->is_string()) throw Failure{LayoutError::BadShape, "a widget has no type"};
        auto name = node.find("name");
        if (name != node.end() && !name->is_string()) throw Failure{LayoutError::BadShape, "a name is not text"};

        Widget* widget = nullptr;
        if (*type == "Panel") {
            widget = Widget::create();
        } else if (*type == "ImageView") {
            ImageView* image = ImageView::create();
            // An image view without a picture is allowed. A refused path is only logged, and the
            // widget stays in the tree without that texture.
            auto picture = node.find("picture");
            if (picture != node.end()) {
                if (!picture->is_string()) throw Failure{LayoutError::BadShape, "a picture is not text"};
                std::string path = picture->get<std::string>();
                // A layout file must not reach outside the assets.
                if (AssetStore::isSafeRelativePath(path)) {
                    image->loadTexture(path);
                } else {
                    Director::instance().assets().logOnce(
                        "layout", "\"" + file_ + "\": picture path outside the asset root refused: \"" + path + "\"");
                }
            }
            widget = image;
        } else {
            throw Failure{LayoutError::BadShape, "unknown widget type \"" + type->get<std::string>() + "\""};
        }
        if (name != node.end()) widget->setName(name->get<std::string>());
        Vec2 size = pair(node, "size", "width", "height", {0, 0});
        // Zero and 8192 themselves pass; a missing size gives 0 by 0.
        if (size.x < 0 || size.y < 0 || size.x > 8192 || size.y > 8192) {
            throw Failure{LayoutError::BadShape, "a size is out of range"};
        }
        widget->setContentSize({size.x, size.y});
        widget->setAnchorPoint(pair(node, "anchor", "x", "y", {0.5f, 0.5f}));
        widget->setPosition(pair(node, "position", "x", "y", {0, 0}));
        auto visible = node.find("visible");
        if (visible != node.end()) {
            if (!visible->is_boolean()) throw Failure{LayoutError::BadShape, "\"visible\" is not true or false"};
            widget->setVisible(visible->get<bool>());
        }
        // Within +-kMaxNumber, so well inside int's range.
        float z = number(node, "zOrder", 0);
        auto children = node.find("children");
        if (children != node.end()) {
            if (!children->is_array()) throw Failure{LayoutError::BadShape, "\"children\" is not a list"};
            for (const json& child : *children) {
                Widget* kid = build(child, depth + 1);
                // The child's build has already set its z-order, so it can be passed on here.
                widget->addChild(kid, kid->getLocalZOrder());
            }
        }
        // The cast drops the fraction towards zero: 2.9 becomes 2 and -2.9 becomes -2.
        widget->setLocalZOrder(static_cast<int>(z));
        return widget;
    }

private:
    std::string file_;
    int count_ = 0;
};

}  // namespace

const char* layoutErrorName(LayoutError error) {
    switch (error) {
        case LayoutError::None: return "none";
        case LayoutError::Unreadable: return "unreadable";
        case LayoutError::NotJson: return "not JSON";
        case LayoutError::BadShape: return "not a layout";
        case LayoutError::TooDeep: return "too deep";
        case LayoutError::TooManyWidgets: return "too many widgets";
    }
    return "?";
}

LayoutResult LayoutReader::readFile(const std::string& file) {
    const AssetStore& assets = Director::instance().assets();
    auto bytes = assets.read(file);
    if (!bytes) return {nullptr, LayoutError::Unreadable, "cannot read"};
    // Checked before the bytes are copied into a string and parsed; exactly 4 MiB still passes.
    if (bytes->size() > kMaxBytes) {
        assets.logOnce("layout", "\"" + file + "\": too large for a layout file");
        return {nullptr, LayoutError::Unreadable, "too large"};
    }
    // A page opened again (each time its lesson opens) is reported once.
    LayoutResult result = read(file, std::string(bytes->begin(), bytes->end()));
    if (result.error != LayoutError::None) assets.logOnce("layout", "\"" + file + "\": " + result.detail);
    return result;
}

LayoutResult LayoutReader::parse(const std::string& name, const std::string& text) {
    LayoutResult result = read(name, text);
    // Logged on every call, unlike readFile's errors.
    if (result.error != LayoutError::None) logError("layout", "\"" + name + "\": " + result.detail);
    return result;
}

LayoutResult LayoutReader::read(const std::string& name, const std::string& text) {
    LayoutResult result;
    try {
        // With exceptions off, bad JSON comes back as a discarded value, tested on the next line.
        json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
        if (doc.is_discarded()) throw Failure{LayoutError::NotJson, "not valid JSON"};
        // Bounds the nesting of everything, including keys the Builder never looks at. A widget
        // level takes two JSON levels, its object and its "children" list, so the 32nd widget sits
        // at depth 64 and its size's numbers at 66. The limit of 128 leaves the exact widget depth
        // to the Builder.
        if (depthOf(doc, kMaxDepth * 4) > kMaxDepth * 4) throw Failure{LayoutError::TooDeep, "nested too deeply"};
        if (!doc.is_object()) throw Failure{LayoutError::BadShape, "the top level is not an object"};
        auto format = doc.find("format");
        auto version = doc.find("version");
        // A value of another type simply compares unequal, so a version of "1" in quotes is
        // refused.
        if (format == doc.end() || *format != "melkey-layout" || version == doc.end() || *version != 1) {
            throw Failure{LayoutError::BadShape, "not a version 1 melkey-layout file"};
        }
        auto root = doc.find("root");
        if (root == doc.end()) throw Failure{LayoutError::BadShape, "no root widget"};
        Builder builder(name);
        result.root = builder.build(*root, 1);
    } catch (const Failure& failure) {
        result = {nullptr, failure.error, failure.detail};
    } catch (const std::exception& e) {
        // Other standard exceptions, such as the JSON library's own, also end here as BadShape
        // instead of reaching the caller.
        result = {nullptr, LayoutError::BadShape, e.what()};
    }
    return result;
}

}  // namespace engine::ui
