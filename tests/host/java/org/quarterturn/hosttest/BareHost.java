package org.quarterturn.hosttest;

/**
 * An activity that offers almost none of what the game calls: one method as expected, one with
 * the wrong signature, one that throws, and nothing else.
 */
public final class BareHost {
  private static final StringBuilder calls = new StringBuilder();

  private BareHost() {}

  public static String takeCalls() {
    String taken = calls.toString();
    calls.setLength(0);
    return taken;
  }

  public static void submitBestScore(int score) {
    calls.append("submitBestScore(").append(score).append(")\n");
  }

  /** Takes an argument the game does not pass: not the method the game looks for. */
  public static void getBestScoreFromLeaderboard(int unused) {
    calls.append("getBestScoreFromLeaderboard(").append(unused).append(")\n");
  }

  public static void shareToTwitter() {
    calls.append("shareToTwitter()\n");
    throw new IllegalStateException("sharing is broken");
  }
}
