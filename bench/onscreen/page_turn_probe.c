// Key-to-screen latency probe: sends a key through XTEST and timestamps the
// first repaint of the screen whose pixels differ from before the key.
// XDamage on the root window wakes it on every drawing; the pixel comparison
// ignores repaints that leave the screen unchanged.
//
// Usage: page_turn_probe <turns> <interval_ms> [keysym]
// Prints one line per turn: "<first_change_ms> <last_change_ms>", or
// "timeout" when nothing changed within a second. The last change is the
// latest differing repaint before the next key, showing late refinements.
//
// The Xdamage and Xtst development headers are not always installed, so the
// few declarations needed are repeated here and the runtime libraries are
// linked by path (see build_probe.sh).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef XID Damage;
typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display *display;
    Drawable drawable;
    Damage damage;
    int level;
    Bool more;
    Time timestamp;
    XRectangle area;
    XRectangle geometry;
} XDamageNotifyEvent;
Bool XDamageQueryExtension(Display *, int *, int *);
Damage XDamageCreate(Display *, Drawable, int);
Bool XTestFakeKeyEvent(Display *, unsigned int, Bool, unsigned long);
enum { XDamageReportRawRectangles = 0, XDamageNotify = 0 };

static double nowMs(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1.0e6;
}

// True when the rectangle now differs from the same place in the snapshot.
static int differs(Display *dpy, Window root, XImage *before, XRectangle r)
{
    if (r.width == 0 || r.height == 0)
        return 0;
    XImage *now = XGetImage(dpy, root, r.x, r.y, r.width, r.height, AllPlanes, ZPixmap);
    if (!now)
        return 0;
    int changed = 0;
    const int bytes = r.width * now->bits_per_pixel / 8;
    for (int y = 0; y < r.height && !changed; ++y) {
        const char *a = before->data + (r.y + y) * before->bytes_per_line
                        + r.x * before->bits_per_pixel / 8;
        const char *b = now->data + y * now->bytes_per_line;
        changed = memcmp(a, b, bytes) != 0;
    }
    XDestroyImage(now);
    return changed;
}

static void sleepUntil(double deadline)
{
    for (double left; (left = deadline - nowMs()) > 0;) {
        struct timespec ts = {(time_t)(left / 1000), (long)(((long)left % 1000) * 1000000)};
        if (ts.tv_sec == 0 && ts.tv_nsec == 0)
            ts.tv_nsec = 200000;
        nanosleep(&ts, NULL);
    }
}

int main(int argc, char **argv)
{
    const int turns = argc > 1 ? atoi(argv[1]) : 20;
    const int interval = argc > 2 ? atoi(argv[2]) : 300;
    const char *keyName = argc > 3 ? argv[3] : "Next";
    Display *dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "no display\n");
        return 2;
    }
    int damageEvent, damageError;
    if (!XDamageQueryExtension(dpy, &damageEvent, &damageError)) {
        fprintf(stderr, "no DAMAGE extension\n");
        return 2;
    }
    const Window root = DefaultRootWindow(dpy);
    XWindowAttributes rootAttributes;
    XGetWindowAttributes(dpy, root, &rootAttributes);
    XDamageCreate(dpy, root, XDamageReportRawRectangles);
    const KeyCode key = XKeysymToKeycode(dpy, XStringToKeysym(keyName));
    const int fd = ConnectionNumber(dpy);
    // PROBE_VERBOSE=1 names the rectangle of each turn's first change on stderr.
    const int verbose = getenv("PROBE_VERBOSE") != NULL;

    for (int turn = 0; turn < turns; ++turn) {
        // Drain what earlier frames reported, then snapshot the settled screen.
        XSync(dpy, False);
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
        }
        XImage *before = XGetImage(dpy, root, 0, 0, rootAttributes.width,
                                   rootAttributes.height, AllPlanes, ZPixmap);
        const double sent = nowMs();
        XTestFakeKeyEvent(dpy, key, True, 0);
        XTestFakeKeyEvent(dpy, key, False, 0);
        XFlush(dpy);
        double first = -1, last = -1;
        int unchanged = 0; // repaints before the first change that left pixels as they were
        const double nextKey = sent + interval;
        for (;;) {
            const double limit = first < 0 ? sent + 1000 : nextKey - 5;
            const double left = limit - nowMs();
            if (left <= 0)
                break;
            if (!XPending(dpy)) {
                struct pollfd p = {fd, POLLIN, 0};
                poll(&p, 1, (int)left + 1);
            }
            while (XPending(dpy)) {
                XEvent e;
                XNextEvent(dpy, &e);
                if (e.type != damageEvent + XDamageNotify)
                    continue;
                const double at = nowMs();
                const XDamageNotifyEvent *d = (const XDamageNotifyEvent *)&e;
                if (differs(dpy, root, before, d->area)) {
                    if (first < 0) {
                        first = at - sent;
                        if (verbose)
                            fprintf(stderr, "first change %dx%d+%d+%d after %d unchanged\n",
                                    d->area.width, d->area.height, d->area.x, d->area.y,
                                    unchanged);
                    }
                    last = at - sent;
                } else if (first < 0) {
                    ++unchanged;
                }
            }
        }
        XDestroyImage(before);
        if (first < 0)
            printf("timeout\n");
        else
            printf("%.2f %.2f\n", first, last);
        fflush(stdout);
        sleepUntil(nextKey);
    }
    XCloseDisplay(dpy);
    return 0;
}
