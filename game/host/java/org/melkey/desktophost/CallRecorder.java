package org.melkey.desktophost;

import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;

/**
 * Keeps every call the game made to the desktop host class, for tests to
 * read through JNI, and makes chosen methods throw.
 */
public final class CallRecorder {
    private static final List<String[]> calls = new ArrayList<>();
    private static final Set<String> throwing = new HashSet<>();

    private CallRecorder() {}

    /** Records a call, then throws if the method was told to. */
    public static void record(String method, String... arguments) {
        synchronized (CallRecorder.class) {
            String[] call = new String[arguments.length + 1];
            call[0] = method;
            System.arraycopy(arguments, 0, call, 1, arguments.length);
            calls.add(call);
            if (!throwing.contains(method)) {
                return;
            }
        }
        throw new RuntimeException("host method " + method + " was told to throw");
    }

    public static synchronized int callCount() {
        return calls.size();
    }

    /** Call number {@code index} as {method, arguments...}. */
    public static synchronized String[] call(int index) {
        return calls.get(index).clone();
    }

    public static synchronized void clearCalls() {
        calls.clear();
    }

    /** Makes {@code method} throw a RuntimeException after recording, or stop doing so. */
    public static synchronized void setThrowing(String method, boolean shouldThrow) {
        if (shouldThrow) {
            throwing.add(method);
        } else {
            throwing.remove(method);
        }
    }

    /** Forgets the calls and every throwing setting. */
    public static synchronized void reset() {
        calls.clear();
        throwing.clear();
    }
}
