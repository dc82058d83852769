#pragma once

// How this process draws its web engine views. QtWebEngine draws a page through Qt Quick, which
// uses OpenGL unless told to draw in software; where no OpenGL context can be made (a display
// with neither GLX nor EGL, as some remote and virtual displays are) Qt Quick's OpenGL path
// crashes the process as the first Qt Quick widget shows.
enum class PageRendering {
    openGL,
    software, // Qt Quick's software renderer: slower, but pages show
};

// Chooses, the first time it is called, and tells the choice every time: OpenGL where an OpenGL
// context can be made, and otherwise Qt Quick's software renderer. It has to run before the first
// Qt Quick object is made; every view that makes a web engine view calls it first.
PageRendering preparePageRendering();

class QWidget;

// Makes window, a top-level window not yet on screen, fit to hold web engine views from its first
// show. With OpenGL, a web engine view draws through a Qt Quick widget that renders to a texture,
// which needs the window's native surface to be an OpenGL one. Qt 6.4 makes a window's native
// surface once, as plain raster unless such a widget is in it already, and destroys and re-creates
// it the first time one joins: the window gets a new id, the window manager maps it anew (it jumps,
// it loses the keyboard and the keys typed meanwhile) and the windows transient for the old one
// lose their owner. A hidden Qt Quick widget of its own from the start makes the window with the
// surface the web views will need. In software, a Qt Quick widget draws into the window's raster
// surface, and nothing is needed.
//
// The widget has its price: the window's contents are then composed through OpenGL from its first
// show. Under X11 with Mesa's software OpenGL (Xvfb, 8 shared cores) it added about 40 MiB to the
// RSS at the first shown list (127 -> 170 MiB), up to a few hundred milliseconds to the start, and
// did not measurably shorten the first page's stall (about 1 s either way). No lighter way was
// found: a hidden OpenGL widget costs the same, as the composition is the cost, and a native child
// widget holding the pages does not keep the main window from being re-created.
void prepareWebViewHost(QWidget *window);
