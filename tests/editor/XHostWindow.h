// A host application's side of an editor test on a virtual X display, without the framework (the
// module under test brings its own): the host's connection to the display, a top-level window of
// the host's that holds the editor, and a user's pointer and keys through the X server's test
// extension on the editor's controls.
#pragma once

#include "EditorLayout.h"

#include <gtest/gtest.h>
#include <unistd.h>

// Last: Xlib's macros (None, Bool) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace xhost
{
    // Idle calls before the module must have answered a pointer gesture or a host's value: far more
    // than it takes (the events are on the display before the first), and bounded, so that a
    // broken binding fails instead of hanging.
    constexpr int maxIdleCalls = 2000;
    constexpr useconds_t pauseBetweenIdleCalls = 1000;

    // The host's window, larger than the editor at its own size, so that a wrong size shows.
    constexpr unsigned hostWindowWidth = 1000;
    constexpr unsigned hostWindowHeight = 700;

    // An upward drag: the knob turns clockwise, towards its maximum.
    constexpr int dragPixels = 40;
    constexpr int dragSteps = 8;
    constexpr unsigned leftButton = 1;

    // A bare virtual display has no window manager, so the atoms that one creates do not exist, and
    // the editor's framework reads and sets window properties under them anyway (harmless: a
    // desktop has them). Xlib's own handler would end the process at the first such error, so the
    // host, as a desktop application does, goes on; any other X error is the editor's and fails.
    inline std::vector<int>& unexpectedXErrors()
    {
        static std::vector<int> errors;
        return errors;
    }

    inline int recordXError (Display*, XErrorEvent* error)
    {
        if (error->error_code != BadAtom)
            unexpectedXErrors().push_back (error->error_code);
        return 0;
    }

    // The host application's connection to the display, open for the whole program as a host's
    // is: it also keeps the virtual display from resetting itself between two editors, which it
    // does when its last client leaves.
    inline Display* hostDisplay()
    {
        static Display* const display = [] {
            Display* opened = XOpenDisplay (nullptr);
            XSetErrorHandler (&recordXError);
            return opened;
        }();
        EXPECT_NE (display, nullptr) << "no X display: run under xvfb-run";
        return display;
    }

    // A top-level window of the host's, mapped at the screen's corner, and the user in front of it.
    // The editor's idle step (the host's idle or timer call) is given to whatever waits on it.
    class HostWindow
    {
    public:
        explicit HostWindow (std::function<void()> idleStep, unsigned width = hostWindowWidth,
                             unsigned height = hostWindowHeight)
            : idle (std::move (idleStep))
        {
            parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, width, height, 0, 0,
                                          WhitePixel (display, DefaultScreen (display)));
            XMapWindow (display, parent);
            XSync (display, False);
        }

        ~HostWindow()
        {
            XDestroyWindow (display, parent);
            XSync (display, False);
            EXPECT_TRUE (unexpectedXErrors().empty());
        }

        HostWindow (const HostWindow&) = delete;
        HostWindow& operator= (const HostWindow&) = delete;

        Window window() const { return parent; }
        Display* xDisplay() const { return display; }

        // Runs the host's idle calls until the condition holds or the idle calls run out.
        template <typename Condition>
        bool idleUntil (Condition condition)
        {
            for (int i = 0; i < maxIdleCalls && ! condition(); ++i)
            {
                XSync (display, False);
                idle();
                usleep (pauseBetweenIdleCalls);
            }
            return condition();
        }

        // A user's upward drag on the control at that point of the editor (drawn at the given
        // scale), a few pixels a step, all sent at once: the display keeps them in order for the
        // editor's next idle calls.
        void dragUp (Window editor, editorLayout::Box control, int scale = 1)
        {
            const auto [x, y] = onScreen (editor, control, scale);
            movePointer (x, y);
            pressButton (true);
            for (int step = 1; step <= dragSteps; ++step)
                movePointer (x, y - step * dragPixels / dragSteps);
            pressButton (false);
        }

        // A user's click on the selector, which opens its menu (a window of its own on the screen),
        // then a key that moves the menu's highlight and the one that picks the highlighted item.
        bool pickFromMenu (Window editor, editorLayout::Box selector, KeySym move)
        {
            const auto [x, y] = onScreen (editor, selector, 1);
            const int windowsBefore = viewableTopLevelWindows();
            movePointer (x, y);
            pressButton (true);
            pressButton (false);
            if (! idleUntil ([&] { return viewableTopLevelWindows() > windowsBefore; }))
                return false;

            for (const KeySym key : { move, KeySym (XK_Return) })
                for (const bool down : { true, false })
                    XTestFakeKeyEvent (display, XKeysymToKeycode (display, key), down ? True : False, CurrentTime);
            return true;
        }

        // The window's size and whether it is a viewable child of the host's window.
        struct Placement
        {
            int width = 0, height = 0;
            bool childOfHost = false, viewable = false;
        };

        Placement placementOf (Window editor) const
        {
            Window root = 0, parentOfEditor = 0, *children = nullptr;
            unsigned numChildren = 0;
            Placement placement;
            if (XQueryTree (display, editor, &root, &parentOfEditor, &children, &numChildren) == 0)
                return placement;
            XFree (children);
            XWindowAttributes attributes {};
            XGetWindowAttributes (display, editor, &attributes);
            return { attributes.width, attributes.height, parentOfEditor == parent, attributes.map_state == IsViewable };
        }

    private:
        // The screen point of the control's centre.
        std::pair<int, int> onScreen (Window editor, editorLayout::Box control, int scale) const
        {
            int x = 0, y = 0;
            Window child = 0;
            XTranslateCoordinates (display, editor, DefaultRootWindow (display), control.centreX() * scale,
                                   control.centreY() * scale, &x, &y, &child);
            return { x, y };
        }

        int viewableTopLevelWindows() const
        {
            Window root = 0, parentOfRoot = 0, *children = nullptr;
            unsigned numChildren = 0;
            XQueryTree (display, DefaultRootWindow (display), &root, &parentOfRoot, &children, &numChildren);
            int viewable = 0;
            for (unsigned i = 0; i < numChildren; ++i)
            {
                XWindowAttributes attributes {};
                XGetWindowAttributes (display, children[i], &attributes);
                viewable += attributes.map_state == IsViewable ? 1 : 0;
            }
            XFree (children);
            return viewable;
        }

        void movePointer (int x, int y) { XTestFakeMotionEvent (display, -1, x, y, CurrentTime); }
        void pressButton (bool down) { XTestFakeButtonEvent (display, leftButton, down ? True : False, CurrentTime); }

        Display* const display = hostDisplay();
        const std::function<void()> idle;
        Window parent = 0;
    };
}
