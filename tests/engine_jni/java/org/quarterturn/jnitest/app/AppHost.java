package org.quarterturn.jnitest.app;

/** An app class, reachable only through its own class loader. */
public final class AppHost {
  private static int last;

  private AppHost() {}

  /** Implemented by the test: runs native code with this class's loader in effect. */
  private static native boolean onStart();

  public static boolean start() {
    return onStart();
  }

  public static synchronized void record(int value) {
    last = value;
  }

  public static synchronized int lastRecorded() {
    return last;
  }
}
