// The LV2 editor module as a host loads it: its UI descriptor from the built bundle, a window of
// the host's on a virtual X display as its parent, the host's idle calls running it, port values
// sent to it, and a user's pointer and keys (the X server's test extension) on its knobs and
// selector menus. No framework: the module brings its own, as it does into any host.
#include "EditorLayout.h"
#include "PortLayout.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/ui/ui.h>
#include <unistd.h>

// Last: Xlib's macros (None, Bool) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
    const std::string uiModulePath = std::string (DUZOZOD_LV2_BUNDLE) + "/duzozod-radizaz-ui.so";

    // Idle calls before the module must have answered a pointer gesture or a port value: far more
    // than it takes (the events are on the display before the first), and bounded, so that a
    // broken binding fails instead of hanging.
    constexpr int maxIdleCalls = 2000;
    constexpr useconds_t pauseBetweenIdleCalls = 1000;

    // The host's window, larger than the editor, so that a wrong size shows.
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
    std::vector<int> unexpectedXErrors;

    int recordXError (Display*, XErrorEvent* error)
    {
        if (error->error_code != BadAtom)
            unexpectedXErrors.push_back (error->error_code);
        return 0;
    }

    // The host application's connection to the display, open for the whole program as a host's
    // is: it also keeps the virtual display from resetting itself between two editors, which it
    // does when its last client leaves.
    Display* hostDisplay()
    {
        static Display* const display = [] {
            Display* opened = XOpenDisplay (nullptr);
            XSetErrorHandler (&recordXError);
            return opened;
        }();
        EXPECT_NE (display, nullptr) << "no X display: run under xvfb-run";
        return display;
    }

    const LV2UI_Descriptor& uiDescriptor()
    {
        static void* const module = dlopen (uiModulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE (module, nullptr) << dlerror();
        const auto entry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (module, "lv2ui_descriptor"));
        EXPECT_NE (entry, nullptr);
        return *entry (0);
    }

    std::uint32_t portOf (const char* parameterId)
    {
        return lv2port::ofParameter (engine::parameterIndexOf (parameterId));
    }

    const engine::ParameterInfo& parameterInfo (const char* parameterId)
    {
        return engine::parameterTable[(size_t) engine::parameterIndexOf (parameterId)];
    }

    // What the host's side of the binding saw: each value written to a port, each touch of a port,
    // each size the editor asked for.
    struct HostRecord
    {
        std::vector<std::pair<std::uint32_t, float>> writes;
        std::vector<std::pair<std::uint32_t, bool>> touches;
        std::vector<std::pair<int, int>> sizes;
    };

    // A host with a top-level window on the display (mapped at the screen's corner) holding the
    // module's editor, offering ui:parent, ui:resize and ui:touch.
    class EditorHost
    {
    public:
        EditorHost()
        {
            parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, hostWindowWidth,
                                          hostWindowHeight, 0, 0, WhitePixel (display, DefaultScreen (display)));
            XMapWindow (display, parent);
            XSync (display, False);

            const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (parent) };
            const LV2_Feature resizeFeature { LV2_UI__resize, &resize };
            const LV2_Feature touchFeature { LV2_UI__touch, &touch };
            const LV2_Feature* const features[] = { &parentFeature, &resizeFeature, &touchFeature, nullptr };
            ui = descriptor.instantiate (&descriptor, DUZOZOD_LV2_URI, DUZOZOD_LV2_BUNDLE, &recordWrite, &record,
                                         &widget, features);
            EXPECT_NE (ui, nullptr);
            idleInterface = static_cast<const LV2UI_Idle_Interface*> (descriptor.extension_data (LV2_UI__idleInterface));
            EXPECT_NE (idleInterface, nullptr);
        }

        ~EditorHost()
        {
            if (ui != nullptr)
                descriptor.cleanup (ui);
            XDestroyWindow (display, parent);
            XSync (display, False);
            EXPECT_TRUE (unexpectedXErrors.empty());
        }

        EditorHost (const EditorHost&) = delete;
        EditorHost& operator= (const EditorHost&) = delete;

        Window editorWindow() const { return (Window) widget; }
        Window hostWindow() const { return parent; }
        Display* xDisplay() const { return display; }
        const HostRecord& seen() const { return record; }

        void sendPortValue (std::uint32_t port, float value)
        {
            descriptor.port_event (ui, port, sizeof value, 0, &value);
        }

        // Runs the host's idle calls until the condition holds or the idle calls run out.
        template <typename Condition>
        bool idleUntil (Condition condition)
        {
            for (int i = 0; i < maxIdleCalls && ! condition(); ++i)
            {
                XSync (display, False);
                idleInterface->idle (ui);
                usleep (pauseBetweenIdleCalls);
            }
            return condition();
        }

        // A user's upward drag on the control at that point of the editor, a few pixels a step, all
        // sent at once: the display keeps them in order for the editor's next idle calls.
        void dragUp (editorLayout::Box control)
        {
            const auto [x, y] = onScreen (control);
            movePointer (x, y);
            pressButton (true);
            for (int step = 1; step <= dragSteps; ++step)
                movePointer (x, y - step * dragPixels / dragSteps);
            pressButton (false);
        }

        // A user's click on the selector, which opens its menu (a window of its own on the screen),
        // then a key that moves the menu's highlight and the one that picks the highlighted item.
        bool pickFromMenu (editorLayout::Box selector, KeySym move)
        {
            const auto [x, y] = onScreen (selector);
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

    private:
        static void recordWrite (LV2UI_Controller controller, std::uint32_t port, std::uint32_t size, std::uint32_t format,
                                 const void* buffer)
        {
            EXPECT_EQ (format, 0u);
            EXPECT_EQ (size, sizeof (float));
            static_cast<HostRecord*> (controller)->writes.emplace_back (port, *static_cast<const float*> (buffer));
        }

        static int recordResize (LV2UI_Feature_Handle handle, int width, int height)
        {
            static_cast<HostRecord*> (handle)->sizes.emplace_back (width, height);
            return 0;
        }

        static void recordTouch (LV2UI_Feature_Handle handle, std::uint32_t port, bool grabbed)
        {
            static_cast<HostRecord*> (handle)->touches.emplace_back (port, grabbed);
        }

        // The screen point of the control's centre.
        std::pair<int, int> onScreen (editorLayout::Box control) const
        {
            int x = 0, y = 0;
            Window child = 0;
            XTranslateCoordinates (display, editorWindow(), DefaultRootWindow (display), control.centreX(),
                                   control.centreY(), &x, &y, &child);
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

        const LV2UI_Descriptor& descriptor = uiDescriptor();
        Display* const display = hostDisplay();
        Window parent = 0;
        HostRecord record;
        LV2UI_Resize resize { &record, &recordResize };
        LV2UI_Touch touch { &record, &recordTouch };
        LV2UI_Widget widget = nullptr;
        LV2UI_Handle ui = nullptr;
        const LV2UI_Idle_Interface* idleInterface = nullptr;
    };
}

TEST (Lv2Editor, OpensAt900By560InsideTheHostsWindowAndAsksTheHostForThatSize)
{
    EditorHost host;

    Window root = 0, parent = 0, *children = nullptr;
    unsigned numChildren = 0;
    ASSERT_NE (XQueryTree (host.xDisplay(), host.editorWindow(), &root, &parent, &children, &numChildren), 0);
    XFree (children);
    EXPECT_EQ (parent, host.hostWindow());

    XWindowAttributes attributes {};
    XGetWindowAttributes (host.xDisplay(), host.editorWindow(), &attributes);
    EXPECT_EQ (attributes.width, editorLayout::editorWidth);
    EXPECT_EQ (attributes.height, editorLayout::editorHeight);
    EXPECT_EQ (attributes.map_state, IsViewable);

    const std::vector<std::pair<int, int>> askedFor { { editorLayout::editorWidth, editorLayout::editorHeight } };
    EXPECT_EQ (host.seen().sizes, askedFor);
}

namespace
{
    // A knob set by the host, then dragged up by the user. Each host value lies above where the
    // same drag from the knob's default ends, so a knob that the host's value did not move shows.
    struct KnobTurn
    {
        const char* id;
        float hostValue;
    };

    const KnobTurn knobTurns[] = { { engine::parameterIds::drive, 0.6f },
                                   { engine::parameterIds::gain, 9.0f },
                                   { engine::parameterIds::hpFreq, 500.0f },
                                   { engine::parameterIds::time, 0.5f } };
}

TEST (Lv2Editor, APortValueMovesItsKnobAndADragWritesThePlainValueToThatPortBetweenTouches)
{
    for (const auto& turn : knobTurns)
    {
        SCOPED_TRACE (turn.id);
        EditorHost host;
        const std::uint32_t port = portOf (turn.id);
        const auto& parameter = parameterInfo (turn.id);

        host.sendPortValue (port, turn.hostValue);
        host.dragUp (editorLayout::knob (engine::parameterIndexOf (turn.id)));
        ASSERT_TRUE (host.idleUntil ([&] { return host.seen().touches.size() == 2; }));

        const std::vector<std::pair<std::uint32_t, bool>> touchedAroundTheDrag { { port, true }, { port, false } };
        EXPECT_EQ (host.seen().touches, touchedAroundTheDrag);
        ASSERT_FALSE (host.seen().writes.empty());
        for (const auto& [writtenPort, value] : host.seen().writes)
        {
            EXPECT_EQ (writtenPort, port);
            EXPECT_EQ (value, engine::onParameterSteps (parameter, value)) << "a plain value on the parameter's steps";
        }
        const float endOfDrag = host.seen().writes.back().second;
        EXPECT_GT (endOfDrag, turn.hostValue);
        EXPECT_LE (endOfDrag, parameter.maximum);
    }
}


namespace
{
    // A selector set by the host, then moved one item by the user in its menu, which opens with the
    // current item highlighted. From the default item the same key leads elsewhere.
    struct MenuPick
    {
        const char* id;
        editorLayout::Box selector;
        float hostValue;
        KeySym move;
        float picked;
    };

    const MenuPick menuPicks[] = { { engine::parameterIds::type, editorLayout::typeSelector(), 3.0f, XK_Down, 4.0f },
                                   { engine::parameterIds::resonator, editorLayout::lfoSelector(), 2.0f, XK_Up, 1.0f } };
}

TEST (Lv2Editor, APortValueSelectsItsItemAndAnItemPickedInTheMenuIsWrittenToThatPort)
{
    for (const auto& pick : menuPicks)
    {
        SCOPED_TRACE (pick.id);
        EditorHost host;
        const std::uint32_t port = portOf (pick.id);

        host.sendPortValue (port, pick.hostValue);
        ASSERT_TRUE (host.pickFromMenu (pick.selector, pick.move));
        ASSERT_TRUE (host.idleUntil ([&] { return ! host.seen().writes.empty(); }));

        const std::vector<std::pair<std::uint32_t, float>> pickedItem { { port, pick.picked } };
        EXPECT_EQ (host.seen().writes, pickedItem);
    }
}
