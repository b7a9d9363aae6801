package org.quarterturn.jnitest;

import java.io.File;
import java.net.URL;
import java.net.URLClassLoader;

/**
 * Loads the app's classes through a class loader of their own, as an application's classes are on
 * a phone: native threads attached later see only the system class loader and cannot find them.
 */
public final class AppLoader {
  private AppLoader() {}

  public static Class<?> load(String folder, String className) throws Exception {
    URLClassLoader loader =
        new URLClassLoader(new URL[] {new File(folder).toURI().toURL()}, AppLoader.class.getClassLoader());
    return Class.forName(className, true, loader);
  }
}
