package org.melkey.hosttest;

/** A host class that exists but has none of the game's methods. */
public final class EmptyHost {
    private EmptyHost() {}

    public static void unrelated() {}
}
