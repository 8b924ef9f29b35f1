package org.melkey.hosttest;

import org.melkey.desktophost.CallRecorder;

/** The game's method names with other signatures; a call would be recorded. */
public final class WrongSignatureHost {
    private WrongSignatureHost() {}

    public static void showAd(int unused) {
        CallRecorder.record("showAd(I)");
    }

    public static void hideAd(String unused) {
        CallRecorder.record("hideAd(String)");
    }

    public static int displayInterstitial() {
        CallRecorder.record("displayInterstitial()I");
        return 0;
    }

    public static void openPlayStroreUrl(boolean unused) {
        CallRecorder.record("openPlayStroreUrl(Z)");
    }

    public static void sendMail(String recipient, String subject) {
        CallRecorder.record("sendMail(String,String)", recipient, subject);
    }
}
