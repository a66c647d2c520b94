// The fatal-error notice: a small modal X window with the text, a warning sign and one OK
// button, and the seam through which tests replace it.
// Depends on: Xlib when a display can be opened; nothing otherwise.
#include "notice.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace platform {

namespace {

// The handler that show_notice calls instead of the box. While it is null, the X window is shown.
notice_handler current = nullptr;

// The layout is in pixels. The text starts 12 pixels right of the icon, and a gap of 16 separates
// the text from the button.
constexpr int margin = 16;
constexpr int icon_size = 32;
constexpr int wrap_width = 420;
constexpr int button_w = 80;
constexpr int button_h = 26;
constexpr int button_gap = 12; // below the button

// Measures text with the loaded font. When "fixed" could not be loaded, it estimates 6 pixels a
// character, an ascent of 11 and a line height of 13, so the layout still works without a font.
struct metrics {
    XFontStruct* font;
    int width(const std::string& s) const {
        if (font) return XTextWidth(font, s.data(), static_cast<int>(s.size()));
        return 6 * static_cast<int>(s.size());
    }
    int ascent() const { return font ? font->ascent : 11; }
    int line_height() const { return font ? font->ascent + font->descent : 13; }
};

// Breaks the text at its newlines, then between words so no line is wider than the limit
// (a word wider than the limit is cut between characters).
std::vector<std::string> wrap(const std::string& text, const metrics& m, int limit) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\n', start);
        // For the last paragraph `end` is npos, and substr then takes the rest of the text.
        std::string para = text.substr(start, end == std::string::npos ? end : end - start);
        std::string line;
        std::size_t i = 0;
        do {
            std::size_t word_end = para.find(' ', i);
            if (word_end == std::string::npos) word_end = para.size();
            std::string word = para.substr(i, word_end - i);
            std::string joined = line.empty() ? word : line + " " + word;
            // The first word of a line is always taken, even when it is too wide. The loop below
            // then cuts it.
            if (m.width(joined) <= limit || line.empty()) {
                line = joined;
            } else {
                lines.push_back(line);
                line = word;
            }
            // For example, with the estimate of 6 pixels a character and a limit of 420, a
            // 100-character word is cut at 70, the first cut whose width, 420, fits. That line is
            // pushed, and the remaining 30 characters stay as the current line.
            while (m.width(line) > limit && line.size() > 1) {
                std::size_t cut = line.size() - 1;
                while (cut > 1 && m.width(line.substr(0, cut)) > limit) --cut;
                lines.push_back(line.substr(0, cut));
                line = line.substr(cut);
            }
            // When no space was left, word_end equals the paragraph's size, so `i` passes it and
            // the loop ends. An empty paragraph runs the loop once and pushes an empty line, so a
            // blank line keeps its height.
            i = word_end + 1;
        } while (i <= para.size());
        lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Returns the given pixel when the named colour cannot be allocated.
unsigned long colour(Display* dpy, int screen, const char* name, unsigned long fallback) {
    XColor exact, shown;
    if (XAllocNamedColor(dpy, DefaultColormap(dpy, screen), name, &shown, &exact))
        return shown.pixel;
    return fallback;
}

// Replaces the property with the interned atoms, in the 32-bit format that the ATOM type takes.
void set_atom_property(Display* dpy, Window win, const char* property,
                       std::initializer_list<const char*> values) {
    std::vector<Atom> atoms;
    for (const char* v : values) atoms.push_back(XInternAtom(dpy, v, False));
    XChangeProperty(dpy, win, XInternAtom(dpy, property, False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
}

void show_box(const char* caption, const char* text) {
    Display* dpy = XOpenDisplay(nullptr);
    // Without a display the notice returns at once, with nothing shown.
    if (!dpy) return;
    const int screen = DefaultScreen(dpy);

    metrics m{XLoadQueryFont(dpy, "fixed")};
    const std::vector<std::string> lines = wrap(text, m, wrap_width);
    int text_w = 0;
    for (const std::string& line : lines) text_w = std::max(text_w, m.width(line));
    const int text_x = margin + icon_size + 12;
    const int text_h = static_cast<int>(lines.size()) * m.line_height();
    const int body_h = std::max(icon_size, text_h);
    // For example, with two estimated lines of at most 60 characters, text_w is 360 and text_x is
    // 60, giving a width of 436. The 220 floor keeps a short message from making the box narrower
    // than that.
    const int width = std::max({text_x + text_w + margin, button_w + 2 * margin, 220});
    // Two lines give text_h 26 and body_h 32 (the icon is taller), so the height is 16+32+16+26+12
    // = 102 and by is 102-12-26 = 64.
    const int height = margin + body_h + 16 + button_h + button_gap;
    const int bx = (width - button_w) / 2;
    const int by = height - button_gap - button_h;

    const unsigned long black = BlackPixel(dpy, screen);
    const unsigned long white = WhitePixel(dpy, screen);
    const unsigned long face = colour(dpy, screen, "gray90", white);
    const unsigned long button_face = colour(dpy, screen, "gray80", white);
    const unsigned long sign = colour(dpy, screen, "gold", white);

    // The box is centred horizontally and placed a third of the way down the screen.
    const int x = (DisplayWidth(dpy, screen) - width) / 2;
    const int y = (DisplayHeight(dpy, screen) - height) / 3;
    Window win =
        XCreateSimpleWindow(dpy, RootWindow(dpy, screen), x, y, width, height, 1, black, face);
    XStoreName(dpy, win, caption);
    XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_NAME", False),
                    XInternAtom(dpy, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(caption),
                    static_cast<int>(std::strlen(caption)));
    // The window manager is asked to treat the box as a modal dialog kept above other windows.
    set_atom_property(dpy, win, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DIALOG"});
    set_atom_property(dpy, win, "_NET_WM_STATE", {"_NET_WM_STATE_MODAL", "_NET_WM_STATE_ABOVE"});
    XSizeHints* size = XAllocSizeHints();
    if (size) {
        // Equal minimum and maximum sizes ask the window manager not to resize the box.
        size->flags = PPosition | PMinSize | PMaxSize;
        size->x = x;
        size->y = y;
        size->min_width = size->max_width = width;
        size->min_height = size->max_height = height;
        XSetWMNormalHints(dpy, win, size);
        XFree(size);
    }
    Atom wm_delete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    // Closing by the window manager then arrives as a ClientMessage, handled in the loop, instead
    // of through the close protocol not being set.
    XSetWMProtocols(dpy, win, &wm_delete, 1);
    // StructureNotifyMask brings the MapNotify and DestroyNotify events that the loop relies on.
    XSelectInput(dpy, win,
                 ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                     StructureNotifyMask);

    GC gc = XCreateGC(dpy, win, 0, nullptr);
    if (m.font) XSetFont(dpy, gc, m.font->fid);
    XMapRaised(dpy, win);

    // Repaints the whole window. While the button is held, its face takes the background colour to
    // look pressed.
    auto draw = [&](bool pressed) {
        XClearWindow(dpy, win);
        // Warning sign: a yellow triangle with an exclamation mark.
        const int top = margin;
        XPoint tri[3] = {
            {static_cast<short>(margin + icon_size / 2), static_cast<short>(top)},
            {static_cast<short>(margin + icon_size), static_cast<short>(top + icon_size)},
            {static_cast<short>(margin), static_cast<short>(top + icon_size)}};
        XSetForeground(dpy, gc, sign);
        XFillPolygon(dpy, win, gc, tri, 3, Convex, CoordModeOrigin);
        XSetForeground(dpy, gc, black);
        XPoint outline[4] = {tri[0], tri[1], tri[2], tri[0]};
        XDrawLines(dpy, win, gc, outline, 4, CoordModeOrigin);
        // The bar and dot of the exclamation mark, each 4 pixels wide and centred on the triangle.
        XFillRectangle(dpy, win, gc, margin + icon_size / 2 - 2, top + 10, 4, 12);
        XFillRectangle(dpy, win, gc, margin + icon_size / 2 - 2, top + 25, 4, 4);

        // Centres the text block vertically on the body height. The first baseline lies one ascent
        // below the block's top.
        int ly = margin + (body_h - text_h) / 2 + m.ascent();
        for (const std::string& line : lines) {
            XDrawString(dpy, win, gc, text_x, ly, line.data(), static_cast<int>(line.size()));
            ly += m.line_height();
        }

        XSetForeground(dpy, gc, pressed ? face : button_face);
        XFillRectangle(dpy, win, gc, bx, by, button_w, button_h);
        XSetForeground(dpy, gc, black);
        XDrawRectangle(dpy, win, gc, bx, by, button_w - 1, button_h - 1);
        const std::string ok = "OK";
        XDrawString(dpy, win, gc, bx + (button_w - m.width(ok)) / 2,
                    by + (button_h - m.line_height()) / 2 + m.ascent(), ok.data(), 2);
    };
    // A half-open hit test on the button's rectangle.
    auto on_button = [&](int px, int py) {
        return px >= bx && px < bx + button_w && py >= by && py < by + button_h;
    };

    bool pressed = false;
    bool destroyed = false;
    for (bool done = false; !done;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        switch (ev.type) {
        case MapNotify:
            // Keys must reach the box even without a window manager to give it the focus.
            XSetInputFocus(dpy, win, RevertToPointerRoot, CurrentTime);
            break;
        case Expose:
            // Only the last event of a series repaints, so the window is drawn once per exposure.
            if (ev.xexpose.count == 0) draw(pressed);
            break;
        case KeyPress: {
            // Index 0 takes the unshifted keysym, so the four keys close the box whatever the
            // modifiers.
            KeySym key = XLookupKeysym(&ev.xkey, 0);
            done = key == XK_Return || key == XK_KP_Enter || key == XK_Escape || key == XK_space;
            break;
        }
        case ButtonPress:
            // Only a left press on the button arms it. A press elsewhere does nothing.
            if (ev.xbutton.button == Button1 && on_button(ev.xbutton.x, ev.xbutton.y)) {
                pressed = true;
                draw(pressed);
            }
            break;
        case ButtonRelease:
            // Releasing anywhere disarms the button and redraws it, but only a release over the
            // button confirms.
            if (ev.xbutton.button == Button1 && pressed) {
                done = on_button(ev.xbutton.x, ev.xbutton.y);
                pressed = false;
                draw(pressed);
            }
            break;
        case ClientMessage:
            // Client messages other than WM_DELETE_WINDOW leave the loop running.
            done = static_cast<Atom>(ev.xclient.data.l[0]) == wm_delete;
            break;
        case DestroyNotify:
            // The window is already gone, so it is not destroyed a second time below.
            done = destroyed = true;
            break;
        }
    }

    XFreeGC(dpy, gc);
    if (m.font) XFreeFont(dpy, m.font);
    if (!destroyed) XDestroyWindow(dpy, win);
    XCloseDisplay(dpy);
}

} // namespace

void set_notice_handler(notice_handler handler) {
    current = handler;
}

void show_notice(const char* caption, const char* text) {
    // An installed handler replaces the box entirely; no display is opened.
    if (current) {
        current(caption, text);
        return;
    }
    // Null strings become empty ones, so wrap, XStoreName and strlen always get a valid string.
    show_box(caption ? caption : "", text ? text : "");
}

} // namespace platform
