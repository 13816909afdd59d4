// The 3D pass: a camera's view of lit meshes, drawn under the user interface.
#include "platform/core/reflect.h"
#include "platform/render/mesh.h"
#include "render/render_app.h"

#include <gtest/gtest.h>

using lltest::Frame;
using lltest::RenderApp;

// The camera, a box and a ground plane are put by hand into the app's own scene. One shot is taken
// with the interface off and one with it on, so the two differ only in what the canvas draws.
TEST(Pass3D, DrawsLitMeshesUnderTheUserInterface) {
    if (!lltest::displayReady()) GTEST_SKIP() << "no X display and no Xvfb";
    RenderApp app;
    app.step(1);
    ll::Scene* scene = app.engine().scenes().activeScene();
    ASSERT_NE(scene, nullptr);
    auto make = [](const char* type) { return ll::Registry::instance().find(type)->make(); };

    auto cam = std::make_shared<ll::Object>("Camera");
    // Over the five units to z = 0 the centre of the view falls 5 * tan(12°), about 1.06, and so
    // crosses there at a height of about 0.44.
    cam->transform().position = {0, 1.5f, -5};
    cam->transform().rotation = {12, 0, 0};  // looking down a little, along +z
    cam->addComponent(make("Camera"));
    scene->addRoot(cam);
    auto box = std::make_shared<ll::Object>("Box");
    // Turned by 35 degrees the box shows two sides at different angles to the light. Seen square
    // on it would show one, and the brightness check below would have nothing to compare.
    box->transform().rotation = {0, 35, 0};
    box->transform().scale = {2, 2, 2};
    auto* mr = static_cast<ll::MeshRenderer*>(box->addComponent(make("MeshRenderer")));
    mr->color = {0.9f, 0.1f, 0.1f, 1};
    scene->addRoot(box);
    auto ground = std::make_shared<ll::Object>("Ground");
    ground->transform().position = {0, -1, 0};
    ground->transform().scale = {40, 1, 40};
    auto* gr = static_cast<ll::MeshRenderer*>(ground->addComponent(make("MeshRenderer")));
    gr->mesh = "plane";
    gr->color = {0.3f, 0.6f, 0.3f, 1};
    scene->addRoot(ground);

    ll::Object* canvas = scene->findPath("Canvas");
    canvas->setActive(false);
    app.step(1);
    Frame f = app.shot("pass3d");
    // The box sits in the middle; its two visible sides are lit differently.
    ll::Rect middle{560, 260, 160, 200};
    // The first red pixel replaces both starting values. With no red pixel at all the difference
    // stays at -1, so the lighting check fails as well.
    int red = 0;
    float brightest = 0, darkest = 1;
    for (int y = static_cast<int>(middle.y); y < middle.y + middle.h; ++y)
        for (int x = static_cast<int>(middle.x); x < middle.x + middle.w; ++x) {
            ll::Color p = f.at(x, y);
            // Comparing channels finds the box at any brightness: at half light 0.9, 0.1, 0.1
            // becomes 0.45, 0.05, 0.05 and still passes. The ground has more green than red and
            // cannot.
            if (p.r > 0.25f && p.r > 2 * p.g && p.r > 2 * p.b) {
                ++red;
                brightest = std::max(brightest, p.r);
                darkest = std::min(darkest, p.r);
            }
        }
    EXPECT_GT(red, 5000) << "the box is not in the middle of the view";
    EXPECT_GT(brightest - darkest, 0.1f) << "the sides of the box are lit alike";
    EXPECT_GT(f.share({0, 700, 1280, 20}, {0.3f * 0.9f, 0.6f * 0.9f, 0.3f * 0.9f, 1}, 0.25f), 0.5f)
        << "the ground is not under the camera";
    EXPECT_GT(f.share({0, 0, 1280, 20}, {0.53f, 0.72f, 0.89f, 1}, 0.03f), 0.9f)
        << "the sky is the camera's background";

    canvas->setActive(true);
    app.step(1);
    Frame covered = app.shot("pass3d-under-ui");
    EXPECT_GT(covered.share({0, 0, 300, 150}, lltest::hex("#14213D"), 0.03f), 0.95f)
        << "the user interface draws over the 3D pass";
}
