package org.melkey.hosttest;

import org.melkey.desktophost.CallRecorder;

/** The game's methods with the right signatures, but not static. */
public final class InstanceHost {
    public void showAd() {
        CallRecorder.record("instance showAd");
    }

    public void hideAd() {
        CallRecorder.record("instance hideAd");
    }

    public void displayInterstitial() {
        CallRecorder.record("instance displayInterstitial");
    }

    public void openPlayStroreUrl() {
        CallRecorder.record("instance openPlayStroreUrl");
    }

    public void sendMail(String recipient, String subject, String body) {
        CallRecorder.record("instance sendMail", recipient, subject, body);
    }
}
