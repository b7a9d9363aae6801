package org.quarterturn.jnitest;

/** Records what native code sends, for the JNI tests to read back. */
public final class Recorder {
  private static int last;
  private static int calls;

  private Recorder() {}

  public static synchronized void record(int value) {
    last = value;
    calls++;
  }

  public static synchronized int lastRecorded() {
    return last;
  }

  public static synchronized int calls() {
    return calls;
  }

  public static void fail(String message) {
    throw new IllegalStateException(message);
  }

  /** How many live threads carry this name. */
  public static int liveThreadsNamed(String name) {
    int count = 0;
    for (Thread thread : Thread.getAllStackTraces().keySet()) {
      if (thread.getName().equals(name) && thread.isAlive()) {
        count++;
      }
    }
    return count;
  }
}
