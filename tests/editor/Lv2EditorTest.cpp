// The LV2 editor module as a host loads it: its UI descriptor from the built bundle, a window of
// the host's on a virtual X display as its parent, the host's idle calls running it, port values
// sent to it, and a user's pointer and keys (the X server's test extension) on its knobs and
// selector menus. No framework: the module brings its own, as it does into any host.
#include "PortLayout.h"
#include "XHostWindow.h"

#include <dlfcn.h>
#include <lv2/ui/ui.h>

#include <string>
#include <utility>
#include <vector>

using namespace xhost;

namespace
{
    const std::string uiModulePath = std::string (DUZOZOD_LV2_BUNDLE) + "/duzozod-radizaz-ui.so";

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

    // A host with a top-level window on the display holding the module's editor, offering
    // ui:parent, ui:resize and ui:touch.
    class EditorHost
    {
    public:
        EditorHost()
        {
            const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (hostWindow.window()) };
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
        }

        EditorHost (const EditorHost&) = delete;
        EditorHost& operator= (const EditorHost&) = delete;

        Window editorWindow() const { return (Window) widget; }
        HostWindow& window() { return hostWindow; }
        const HostRecord& seen() const { return record; }

        void sendPortValue (std::uint32_t port, float value)
        {
            descriptor.port_event (ui, port, sizeof value, 0, &value);
        }

        template <typename Condition>
        bool idleUntil (Condition condition)
        {
            return hostWindow.idleUntil (condition);
        }

        void dragUp (editorLayout::Box control) { hostWindow.dragUp (editorWindow(), control); }
        bool pickFromMenu (editorLayout::Box selector, KeySym move) { return hostWindow.pickFromMenu (editorWindow(), selector, move); }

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

        const LV2UI_Descriptor& descriptor = uiDescriptor();
        HostWindow hostWindow { [this] { idleInterface->idle (ui); } };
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

    const auto placement = host.window().placementOf (host.editorWindow());
    EXPECT_TRUE (placement.childOfHost);
    EXPECT_EQ (placement.width, editorLayout::editorWidth);
    EXPECT_EQ (placement.height, editorLayout::editorHeight);
    EXPECT_TRUE (placement.viewable);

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
