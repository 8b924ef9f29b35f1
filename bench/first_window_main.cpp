// Time from starting a program to its first window on the X display, the
// same way for any program (the game, vmpk): watches the root window for
// a top-level window being mapped whose name contains NAME, then ends the
// program (SIGTERM); with --wait-exit it first gives the program two seconds
// to end by itself (the game's MELKEY_EXIT_AFTER_FIRST_FRAME).
//   melkey_bench_first_window NAME [--runs N] [--wait-exit] -- PROGRAM [ARGS...]
// Prints "RESULT first-window NAME run=K map=MS exit=MS" per run, exit -1
// when the program was ended by us.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

bool nameHas(Display* display, Window window, const char* wanted) {
    char* name = nullptr;
    bool found = false;
    if (XFetchName(display, window, &name) && name) {
        found = std::strstr(name, wanted) != nullptr;
        XFree(name);
    }
    return found;
}

// The child's exit time, or a negative number while it runs.
double reap(pid_t child, double started) {
    int status = 0;
    return waitpid(child, &status, WNOHANG) == child ? now() - started : -1;
}

int runOnce(Display* display, const char* wanted, char** argv, int run, bool waitExit) {
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True);
    const double started = now();
    pid_t child = fork();
    if (child == 0) {
        execvp(argv[0], argv);
        _exit(127);
    }
    if (child < 0) return 1;
    double mapped = -1, exited = -1;
    std::vector<Window> unnamed;
    const int fd = ConnectionNumber(display);
    while (mapped < 0 && exited < 0 && now() - started < 30) {
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            Window w = 0;
            if (e.type == MapNotify) {
                w = e.xmap.window;
                // Its name may come after the map.
                if (!nameHas(display, w, wanted)) {
                    XSelectInput(display, w, PropertyChangeMask);
                    unnamed.push_back(w);
                    continue;
                }
            } else if (e.type == PropertyNotify && e.xproperty.atom == XA_WM_NAME) {
                w = e.xproperty.window;
                if (!nameHas(display, w, wanted)) continue;
            } else {
                continue;
            }
            if (mapped < 0) mapped = now() - started;
        }
        if (mapped >= 0) break;
        exited = reap(child, started);
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(fd, &fds);
        timeval tv{0, 1000};
        select(fd + 1, &fds, nullptr, nullptr, &tv);
    }
    while (waitExit && exited < 0 && now() - started < 30) {
        exited = reap(child, started);
        if (exited >= 0 || mapped < 0) break;
        if (now() - started > mapped + 2.0) break;
        usleep(200);
    }
    bool killed = false;
    if (exited < 0) {
        kill(child, SIGTERM);
        int status = 0;
        waitpid(child, &status, 0);
        killed = true;
    }
    XSelectInput(display, root, 0);
    XSync(display, True);
    std::printf("RESULT first-window %s run=%d map=%.3f exit=%.3f\n", wanted, run, mapped * 1e3,
                killed ? -1.0 : exited * 1e3);
    std::fflush(stdout);
    return mapped >= 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: melkey_bench_first_window NAME [--runs N] [--wait-exit] -- PROGRAM [ARGS...]\n");
        return 2;
    }
    const char* wanted = argv[1];
    int runs = 1;
    bool waitExit = false;
    int i = 2;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
        if (std::strcmp(argv[i], "--wait-exit") == 0) waitExit = true;
    }
    if (i + 1 >= argc) {
        std::fprintf(stderr, "no program after --\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    int failures = 0;
    for (int run = 1; run <= runs; ++run) failures += runOnce(display, wanted, argv + i + 1, run, waitExit);
    XCloseDisplay(display);
    return failures == 0 ? 0 : 1;
}
