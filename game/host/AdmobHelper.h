// Adverts, shown by the host activity (an advert SDK on Android; nothing on
// the desktop). Calls that cannot reach the host do nothing.
#pragma once

// The host activity class the adverts are asked of (= hostActivityClass).
extern const char* AppActivityClassName;

class AdmobHelper {
public:
    static void showAd();
    static void hideAd();
    static void displayInterstitial();

    // Whether the banner is up, as far as the game last asked.
    static bool isAdShowing;
};
