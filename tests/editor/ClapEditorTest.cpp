// The CLAP plug-in's editor as a CLAP host opens it: the module loaded through the test host
// (tools/claphost), a window of the host's on a virtual X display as its parent, the host's timers
// running it, at the host's scale 1 and 2, values from the host shown, and a user's pointer and
// keys (the X server's test extension) on its knobs and selector menu, heard by the host as
// gestures and values. No framework: the module brings its own. The editor's pictures at both
// scales are written beside the test program (editor-scale-1.ppm, editor-scale-2.ppm).
#include "ClapHost.h"
#include "XHostWindow.h"

#include <X11/Xutil.h>

#include "ParameterTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>

using namespace xhost;

namespace
{
    const claphost::Module& builtModule()
    {
        static const claphost::Module module (DUZOZOD_CLAP_MODULE);
        return module;
    }

    clap_id idOf (const claphost::Plugin& plugin, const char* parameterId)
    {
        clap_param_info_t info {};
        plugin.params().get_info (&plugin.plugin(), (std::uint32_t) engine::parameterIndexOf (parameterId), &info);
        return info.id;
    }

    // The host's side: the plug-in, the editor in the host's window at a scale, the host's timers
    // as its idle step, and a flush whenever the plug-in asks for one (the plug-in is not processing).
    class EditorHost
    {
    public:
        explicit EditorHost (double scale = 1.0)
        {
            const auto& gui = plugin.gui();
            EXPECT_TRUE (gui.is_api_supported (&plugin.plugin(), CLAP_WINDOW_API_X11, false));
            EXPECT_FALSE (gui.is_api_supported (&plugin.plugin(), CLAP_WINDOW_API_X11, true));
            EXPECT_FALSE (gui.is_api_supported (&plugin.plugin(), CLAP_WINDOW_API_WAYLAND, false));
            EXPECT_TRUE (gui.create (&plugin.plugin(), CLAP_WINDOW_API_X11, false));
            EXPECT_TRUE (gui.set_scale (&plugin.plugin(), scale));
            EXPECT_TRUE (gui.get_size (&plugin.plugin(), &width, &height));
            const clap_window_t parent { CLAP_WINDOW_API_X11, { reinterpret_cast<void*> (hostWindow.window()) } };
            EXPECT_TRUE (gui.set_parent (&plugin.plugin(), &parent));
            EXPECT_TRUE (gui.show (&plugin.plugin()));
        }

        ~EditorHost()
        {
            plugin.gui().destroy (&plugin.plugin());
            EXPECT_EQ (plugin.timerCount(), 0u) << "the editor's timer is given back";
            EXPECT_EQ (plugin.callsOnWrongThread(), 0);
        }

        EditorHost (const EditorHost&) = delete;
        EditorHost& operator= (const EditorHost&) = delete;

        claphost::Plugin plugin { builtModule() };
        std::uint32_t width = 0, height = 0;

        // The editor's own window: the host window's one child.
        Window editorWindow() const
        {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned numChildren = 0;
            XQueryTree (hostWindow.xDisplay(), hostWindow.window(), &root, &parent, &children, &numChildren);
            const Window editor = numChildren == 1 ? children[0] : 0;
            XFree (children);
            return editor;
        }

        HostWindow& window() { return hostWindow; }

        template <typename Condition>
        bool idleUntil (Condition condition)
        {
            return hostWindow.idleUntil (condition);
        }

        // The editor drawn, as a row-major array of 0xRRGGBB pixels.
        std::vector<std::uint32_t> picture()
        {
            int idleCalls = 0;
            idleUntil ([&] { return ++idleCalls > idleCallsToDraw; });
            XImage* image = XGetImage (hostWindow.xDisplay(), editorWindow(), 0, 0, width, height, AllPlanes, ZPixmap);
            std::vector<std::uint32_t> pixels;
            if (image == nullptr)
                return pixels;
            for (std::uint32_t y = 0; y < height; ++y)
                for (std::uint32_t x = 0; x < width; ++x)
                    pixels.push_back ((std::uint32_t) XGetPixel (image, (int) x, (int) y) & 0xffffffu);
            XDestroyImage (image);
            return pixels;
        }

    private:
        void idleStep()
        {
            plugin.runTimers();
            if (plugin.flushRequests() != flushesDone)
            {
                flushesDone = plugin.flushRequests();
                plugin.flush();
            }
        }

        // Enough of the host's timer calls for the editor to have drawn itself whole.
        static constexpr int idleCallsToDraw = 100;

        HostWindow hostWindow { [this] { idleStep(); }, 2000, 1300 };
        int flushesDone = 0;
    };

    void writePicture (const std::vector<std::uint32_t>& pixels, std::uint32_t width, std::uint32_t height, const char* name)
    {
        std::unique_ptr<FILE, int (*) (FILE*)> file (std::fopen (name, "wb"), &std::fclose);
        ASSERT_NE (file, nullptr);
        std::fprintf (file.get(), "P6\n%u %u\n255\n", width, height);
        for (const auto pixel : pixels)
            for (const int shift : { 16, 8, 0 })
                std::fputc ((int) ((pixel >> shift) & 0xffu), file.get());
    }

    int channelDistance (std::uint32_t a, std::uint32_t b)
    {
        int largest = 0;
        for (const int shift : { 16, 8, 0 })
            largest = std::max (largest, std::abs ((int) ((a >> shift) & 0xffu) - (int) ((b >> shift) & 0xffu)));
        return largest;
    }
}

TEST (ClapEditor, OpensInsideTheHostsWindowAtItsSizeTimesTheHostsScaleAndDrawsTheSameEditorLarger)
{
    std::vector<std::uint32_t> pictures[2];
    for (const int scale : { 1, 2 })
    {
        SCOPED_TRACE (scale);
        EditorHost host (scale);
        EXPECT_EQ (host.width, (std::uint32_t) (editorLayout::editorWidth * scale));
        EXPECT_EQ (host.height, (std::uint32_t) (editorLayout::editorHeight * scale));
        const auto placement = host.window().placementOf (host.editorWindow());
        EXPECT_TRUE (placement.childOfHost);
        EXPECT_TRUE (placement.viewable);
        EXPECT_EQ (placement.width, (int) host.width);
        EXPECT_EQ (placement.height, (int) host.height);

        pictures[scale - 1] = host.picture();
        ASSERT_EQ (pictures[scale - 1].size(), (size_t) host.width * host.height);
        writePicture (pictures[scale - 1], host.width, host.height, scale == 1 ? "editor-scale-1.ppm" : "editor-scale-2.ppm");
    }

    // Every fourth pixel of the editor at its own size against the same point twice as large: the
    // same colour but where edges and text fall between pixels.
    int points = 0, alike = 0;
    for (int y = 0; y < editorLayout::editorHeight; y += 4)
        for (int x = 0; x < editorLayout::editorWidth; x += 4)
        {
            const auto small = pictures[0][(size_t) (y * editorLayout::editorWidth + x)];
            const auto large = pictures[1][(size_t) (2 * y * 2 * editorLayout::editorWidth + 2 * x)];
            ++points;
            alike += channelDistance (small, large) <= 24 ? 1 : 0;
        }
    EXPECT_GT (alike, points * 95 / 100) << alike << " of " << points;
    const auto distinct = std::set<std::uint32_t> (pictures[0].begin(), pictures[0].end()).size();
    EXPECT_GT (distinct, 4u) << "an editor is drawn, not an empty window";
}

TEST (ClapEditor, AHostValueMovesItsKnobAndADragIsHeardByTheHostBetweenGestures)
{
    for (const int scale : { 1, 2 })
    {
        SCOPED_TRACE (scale);
        EditorHost host (scale);
        const auto drive = idOf (host.plugin, engine::parameterIds::drive);
        // The editor shows the host's value at its next timer call, before it reads the drag.
        host.plugin.flush ({ { drive, 0.6 } });

        host.window().dragUp (host.editorWindow(), editorLayout::knob (engine::parameterIndexOf (engine::parameterIds::drive)), scale);
        const auto& sent = host.plugin.sentOut();
        ASSERT_TRUE (host.idleUntil ([&] { return ! sent.empty() && sent.back().type == CLAP_EVENT_PARAM_GESTURE_END; }));

        EXPECT_EQ (sent.front().type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
        ASSERT_GT (sent.size(), 2u);
        for (const auto& event : sent)
            EXPECT_EQ (event.id, drive);
        const double endOfDrag = sent[sent.size() - 2].value;
        EXPECT_GT (endOfDrag, 0.6) << "the drag went on from the host's value";
        EXPECT_LE (endOfDrag, 1.0);
        EXPECT_EQ (host.plugin.value (drive), endOfDrag) << "the plug-in holds what the host heard";
    }
}

TEST (ClapEditor, AnItemPickedInTheMenuIsHeardByTheHost)
{
    EditorHost host;
    const auto type = idOf (host.plugin, engine::parameterIds::type);
    host.plugin.flush ({ { type, 3.0 } });
    ASSERT_TRUE (host.window().pickFromMenu (host.editorWindow(), editorLayout::typeSelector(), XK_Down));
    const auto& sent = host.plugin.sentOut();
    ASSERT_TRUE (host.idleUntil ([&] {
        return std::any_of (sent.begin(), sent.end(), [] (auto& e) { return e.type == CLAP_EVENT_PARAM_VALUE; });
    }));
    const auto picked = std::find_if (sent.begin(), sent.end(), [] (auto& e) { return e.type == CLAP_EVENT_PARAM_VALUE; });
    EXPECT_EQ (picked->id, type);
    EXPECT_EQ (picked->value, 4.0);
    EXPECT_EQ (host.plugin.value (type), 4.0);
}

TEST (ClapEditor, AHostWithoutTimersGetsNoEditor)
{
    claphost::Offers noTimers;
    noTimers.timers = false;
    claphost::Plugin plugin (builtModule(), noTimers);
    EXPECT_FALSE (plugin.gui().is_api_supported (&plugin.plugin(), CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (plugin.gui().create (&plugin.plugin(), CLAP_WINDOW_API_X11, false));
}
