// On-screen probe that waits for content, not for any changed pixel: the
// screen is read through shared memory after each batch of XDamage reports,
// and a moment counts only once enough pixels of a marker colour show.
//
//   colour_probe open RRGGBB -- command [args...]
//     Starts the command and prints the milliseconds from its start to the
//     first screen showing at least 1,000 pixels near the colour; "timeout"
//     after 30 s. The command keeps running (the caller ends it).
//
//   colour_probe click X Y RRGGBB PIXELS
//     Clicks at (X, Y) through XTEST and prints the milliseconds until the
//     screen shows at least PIXELS pixels near the colour; "timeout" after 30 s.
//
//   colour_probe turn <turns> <interval_ms> <keysym> RRGGBB [RRGGBB...]
//     Pages show the colours in turn (page n: colour n mod count). For each
//     key sent through XTEST, prints the milliseconds until the next page's
//     colour shows (at least 1,000 pixels) and the current one is gone, or
//     "timeout" after a second.
//
// The Xdamage and Xtst development headers are not always installed, so the
// few declarations needed are repeated here and their libraries linked by path.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

typedef XID Damage;
Bool XDamageQueryExtension(Display *, int *, int *);
Damage XDamageCreate(Display *, Drawable, int);
Bool XTestFakeKeyEvent(Display *, unsigned int, Bool, unsigned long);
Bool XTestFakeMotionEvent(Display *, int, int, int, unsigned long);
Bool XTestFakeButtonEvent(Display *, unsigned int, Bool, unsigned long);
enum { XDamageReportRawRectangles = 0, XDamageNotify = 0 };

enum { tolerance = 48, enough = 1000 };

static double nowMs(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1.0e6;
}

typedef struct {
    int r, g, b;
} Colour;

static Colour parseColour(const char *hex)
{
    unsigned value = (unsigned)strtoul(hex, NULL, 16);
    Colour c = { (int)(value >> 16) & 255, (int)(value >> 8) & 255, (int)value & 255 };
    return c;
}

typedef struct {
    Display *dpy;
    Window root;
    XImage *image;
    XShmSegmentInfo shm;
    int width, height;
    int damageEvent;
} Screen_;

static int openScreen(Screen_ *s)
{
    s->dpy = XOpenDisplay(NULL);
    if (!s->dpy) {
        fprintf(stderr, "no display\n");
        return 0;
    }
    int damageError;
    if (!XDamageQueryExtension(s->dpy, &s->damageEvent, &damageError) || !XShmQueryExtension(s->dpy)) {
        fprintf(stderr, "no DAMAGE or MIT-SHM extension\n");
        return 0;
    }
    s->root = DefaultRootWindow(s->dpy);
    XWindowAttributes attributes;
    XGetWindowAttributes(s->dpy, s->root, &attributes);
    s->width = attributes.width;
    s->height = attributes.height;
    s->image = XShmCreateImage(
        s->dpy, attributes.visual, attributes.depth, ZPixmap, NULL, &s->shm, s->width, s->height);
    s->shm.shmid = shmget(IPC_PRIVATE, s->image->bytes_per_line * s->image->height, IPC_CREAT | 0600);
    s->shm.shmaddr = s->image->data = shmat(s->shm.shmid, NULL, 0);
    s->shm.readOnly = False;
    XShmAttach(s->dpy, &s->shm);
    XSync(s->dpy, False);
    shmctl(s->shm.shmid, IPC_RMID, NULL); // freed once both sides detach
    XDamageCreate(s->dpy, s->root, XDamageReportRawRectangles);
    return 1;
}

// Pixels of the screen near each colour.
static void countColours(Screen_ *s, const Colour *colours, int count, long *found)
{
    XShmGetImage(s->dpy, s->root, s->image, 0, 0, AllPlanes);
    for (int i = 0; i < count; ++i)
        found[i] = 0;
    for (int y = 0; y < s->height; ++y) {
        const unsigned *line = (const unsigned *)(s->image->data + y * s->image->bytes_per_line);
        for (int x = 0; x < s->width; ++x) {
            const int r = (line[x] >> 16) & 255, g = (line[x] >> 8) & 255, b = line[x] & 255;
            for (int i = 0; i < count; ++i) {
                if (abs(r - colours[i].r) <= tolerance && abs(g - colours[i].g) <= tolerance
                    && abs(b - colours[i].b) <= tolerance)
                    ++found[i];
            }
        }
    }
}

// Waits until reports of drawing come in or deadline passes; true when some came.
static int awaitDrawing(Screen_ *s, double deadline)
{
    int drawn = 0;
    for (;;) {
        while (XPending(s->dpy)) {
            XEvent e;
            XNextEvent(s->dpy, &e);
            if (e.type == s->damageEvent + XDamageNotify)
                drawn = 1;
        }
        if (drawn)
            return 1;
        const double left = deadline - nowMs();
        if (left <= 0)
            return 0;
        struct pollfd p = { ConnectionNumber(s->dpy), POLLIN, 0 };
        poll(&p, 1, (int)left + 1);
    }
}

static int probeOpen(Screen_ *s, Colour colour, char **command)
{
    const double started = nowMs();
    const pid_t child = fork();
    if (child == 0) {
        dup2(2, 1); // what the program prints goes to the log, not among the timings
        execvp(command[0], command);
        _exit(127);
    }
    const double deadline = started + 30000;
    long found = 0;
    while (awaitDrawing(s, deadline)) {
        countColours(s, &colour, 1, &found);
        if (found >= enough) {
            printf("%.1f\n", nowMs() - started);
            fflush(stdout);
            return 0;
        }
    }
    printf("timeout\n");
    fflush(stdout);
    return 1;
}

static int probeClick(Screen_ *s, int x, int y, Colour colour, long pixels)
{
    XSync(s->dpy, False);
    while (XPending(s->dpy)) {
        XEvent e;
        XNextEvent(s->dpy, &e);
    }
    XTestFakeMotionEvent(s->dpy, -1, x, y, 0);
    XTestFakeButtonEvent(s->dpy, 1, True, 0);
    XTestFakeButtonEvent(s->dpy, 1, False, 0);
    XFlush(s->dpy);
    const double clicked = nowMs();
    long found = 0;
    while (awaitDrawing(s, clicked + 30000)) {
        countColours(s, &colour, 1, &found);
        if (found >= pixels) {
            printf("%.1f\n", nowMs() - clicked);
            fflush(stdout);
            return 0;
        }
    }
    printf("timeout\n");
    fflush(stdout);
    return 1;
}

static void sleepUntil(double deadline)
{
    for (double left; (left = deadline - nowMs()) > 0;) {
        struct timespec ts = { (time_t)(left / 1000), (long)((left - (long)(left / 1000) * 1000) * 1e6) };
        nanosleep(&ts, NULL);
    }
}

static int probeTurns(Screen_ *s, int turns, int interval, const char *keyName, Colour *colours, int count)
{
    const KeyCode key = XKeysymToKeycode(s->dpy, XStringToKeysym(keyName));
    long found[16];
    for (int turn = 0; turn < turns; ++turn) {
        // Which page shows now: the colour on screen.
        XSync(s->dpy, False);
        while (XPending(s->dpy)) {
            XEvent e;
            XNextEvent(s->dpy, &e);
        }
        countColours(s, colours, count, found);
        int current = -1;
        for (int i = 0; i < count; ++i) {
            if (found[i] >= enough && (current < 0 || found[i] > found[current]))
                current = i;
        }
        const int next = current < 0 ? -1 : (current + 1) % count;
        const double sent = nowMs();
        XTestFakeKeyEvent(s->dpy, key, True, 0);
        XTestFakeKeyEvent(s->dpy, key, False, 0);
        XFlush(s->dpy);
        double shown = -1;
        while (next >= 0 && awaitDrawing(s, sent + 1000)) {
            countColours(s, colours, count, found);
            if (found[next] >= enough && found[current] < enough) {
                shown = nowMs() - sent;
                break;
            }
        }
        if (shown < 0)
            printf("timeout\n");
        else
            printf("%.2f\n", shown);
        fflush(stdout);
        sleepUntil(sent + interval);
    }
    return 0;
}

int main(int argc, char **argv)
{
    Screen_ s;
    if (argc < 3 || !openScreen(&s))
        return 2;
    if (strcmp(argv[1], "open") == 0 && argc >= 5 && strcmp(argv[3], "--") == 0)
        return probeOpen(&s, parseColour(argv[2]), argv + 4);
    if (strcmp(argv[1], "click") == 0 && argc == 6)
        return probeClick(&s, atoi(argv[2]), atoi(argv[3]), parseColour(argv[4]), atol(argv[5]));
    if (strcmp(argv[1], "turn") == 0 && argc >= 6) {
        Colour colours[16];
        int count = 0;
        for (int i = 5; i < argc && count < 16; ++i)
            colours[count++] = parseColour(argv[i]);
        return probeTurns(&s, atoi(argv[2]), atoi(argv[3]), argv[4], colours, count);
    }
    fprintf(stderr,
        "usage: colour_probe open RRGGBB -- command... | click X Y RRGGBB PIXELS"
        " | turn N ms keysym RRGGBB...\n");
    return 2;
}
