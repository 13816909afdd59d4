// The 3D look of a dressed scene (assets/scenes/Town3D.json): models where
// their objects stand, a shadow under the car, textured road markings, a
// sign board showing its sign, and a missing model that breaks nothing.
#include "platform/core/log.h"
#include "platform/render/gl/pass3d.h"
#include "platform/render/gl/ui_renderer.h"
#include "platform/render/mesh.h"
#include "platform/render/pictures.h"
#include "render/render_app.h"

#include <algorithm>

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

using lltest::Frame;
using lltest::RenderApp;

namespace {

class Look3D : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        app = std::make_unique<RenderApp>();
        app->engine().scenes().load("Town3D");
        app->step(2);
        ASSERT_EQ(app->scene(), "Town3D");
    }
    ll::Object* find(const char* path) {
        ll::Object* o = app->engine().scenes().activeScene()->findPath(path);
        EXPECT_NE(o, nullptr) << path;
        return o;
    }
    ll::Object* camera() { return find("Main Camera"); }
    void look(ll::Vec3 position, ll::Vec3 rotation) {
        camera()->transform().position = position;
        camera()->transform().rotation = rotation;
        app->step(1);
    }
    // Where a world point lands in the 1280×720 frame (pixels, y down), with
    // the camera's own transform (no parent), looking down +z.
    ll::Vec2 project(ll::Vec3 p) {
        ll::Object* cam = camera();
        const ll::Transform& t = cam->transform();
        glm::mat4 m = glm::translate(glm::mat4(1), {t.position.x, t.position.y, t.position.z});
        m = glm::rotate(m, glm::radians(t.rotation.y), {0, 1, 0});
        m = glm::rotate(m, glm::radians(t.rotation.x), {1, 0, 0});
        m = glm::rotate(m, glm::radians(t.rotation.z), {0, 0, 1});
        glm::mat4 view = glm::scale(glm::mat4(1), {1, 1, -1}) * glm::inverse(m);
        auto* c = cam->getComponent<ll::Camera>();
        glm::mat4 proj =
            glm::perspective(glm::radians(c->fieldOfView), 1280.0f / 720.0f, c->nearClip, 1000.0f);
        glm::vec4 q = proj * view * glm::vec4(p.x, p.y, p.z, 1);
        return {(q.x / q.w * 0.5f + 0.5f) * 1280, (0.5f - q.y / q.w * 0.5f) * 720};
    }
    std::unique_ptr<RenderApp> app;
};

bool reddish(ll::Color p) {
    return p.r > 0.3f && p.r > 2.2f * p.g && p.r > 2.2f * p.b;
}
float luma(ll::Color p) {
    return 0.3f * p.r + 0.59f * p.g + 0.11f * p.b;
}

int count(const Frame& f, ll::Rect r, const std::function<bool(ll::Color)>& pred) {
    int n = 0;
    for (int y = static_cast<int>(r.y); y < r.y + r.h; ++y)
        for (int x = static_cast<int>(r.x); x < r.x + r.w; ++x) n += pred(f.at(x, y));
    return n;
}

}  // namespace

TEST_F(Look3D, TheStreetIsDrawnInFewCallsWithTheCarWhereItStands) {
    Frame f = app->shot("town3d");
    EXPECT_GT(f.distinctColours(), 300) << "a dressed street has many shades";
    EXPECT_GT(f.share({0, 0, 1280, 40}, {0.53f, 0.72f, 0.89f, 1}, 0.06f), 0.3f)
        << "sky above the street";

    // The red body stands round its object's position in the picture.
    ll::Vec2 car = project({-1.75f, 0.8f, 0});
    ll::Rect body{car.x - 80, car.y - 60, 160, 120};
    EXPECT_GT(count(f, body, reddish), 0.5f * body.w * body.h) << "no car body at its place";
    EXPECT_LT(count(f, {0, 0, 400, 720}, reddish), 3000) << "red where no car stands";

    // Hundreds of objects, but one draw call per model material and road kind.
    auto& pass = app->player->renderer().pass3d();
    EXPECT_GT(pass.draw(app->engine(), 0, 0, 1280, 720), 200);
    EXPECT_LT(pass.drawCalls(), 120);
}

// Scenes without a camera let the 3D pass's programs, models and shadow map
// go; the street entered again is drawn as it was.
TEST_F(Look3D, TheStreetLooksTheSameAfterThePassLetItsWorkGo) {
    Frame before = app->shot("town3d-before");
    auto& pass = app->player->renderer().pass3d();
    ASSERT_TRUE(pass.holdsGpuWork());
    app->engine().scenes().load("ExitScene");
    app->step(ll::Pass3D::kKeepFrames - 10);
    EXPECT_TRUE(pass.holdsGpuWork()) << "a short visit keeps it";
    app->step(20);
    EXPECT_FALSE(pass.holdsGpuWork());
    app->engine().scenes().load("Town3D");
    app->step(2);
    ASSERT_EQ(app->scene(), "Town3D");
    EXPECT_TRUE(pass.holdsGpuWork());
    Frame after = app->shot("town3d-after");
    ASSERT_EQ(after.rgba.size(), before.rgba.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < before.rgba.size(); i += 4)
        differing += !std::equal(&before.rgba[i], &before.rgba[i] + 4, &after.rgba[i]);
    EXPECT_EQ(differing, 0u);
}

// Models of a scene whose camera is off are not made: the pass lets go of
// what it had and stays empty, rather than building them again and again.
TEST_F(Look3D, WithItsCameraOffTheStreetHoldsNothingOfThePass) {
    auto& pass = app->player->renderer().pass3d();
    ASSERT_TRUE(pass.holdsGpuWork());
    camera()->setActive(false);
    app->step(ll::Pass3D::kKeepFrames + 5);
    EXPECT_FALSE(pass.holdsGpuWork());
    app->step(ll::Pass3D::kKeepFrames);
    EXPECT_FALSE(pass.holdsGpuWork());
    camera()->setActive(true);
    app->step(1);
    EXPECT_TRUE(pass.holdsGpuWork());
    EXPECT_GT(pass.drawCalls(), 0);
}

TEST_F(Look3D, TheCarCastsAShadowOnTheRoadWhenTheSunShines) {
    look({-1.75f, 3.5f, -6}, {25, 0, 0});
    // Asphalt the car darkens: grey with the car there, a third darker than
    // without it (the car's own dark trim is darker still).
    auto shadowed = [&](const Frame& with, const Frame& without) {
        int n = 0;
        for (int y = 0; y < 720; ++y)
            for (int x = 0; x < 1280; ++x) {
                ll::Color p = with.at(x, y);
                bool grey = std::abs(p.r - p.g) < 0.05f && std::abs(p.g - p.b) < 0.06f;
                n += grey && luma(p) > 0.12f && luma(p) < 0.75f * luma(without.at(x, y));
            }
        return n;
    };
    ll::Object* car = find("Car");
    Frame with = app->shot("town3d-shadow");
    car->setActive(false);
    app->step(1);
    Frame without = app->shot("town3d-shadow-no-car");
    EXPECT_GT(shadowed(with, without), 5000) << "no shadow beside the car";

    find("Sun")->getComponent<ll::Sun>()->shadows = false;
    app->step(1);
    without = app->shot("town3d-no-shadows-no-car");
    car->setActive(true);
    app->step(1);
    with = app->shot("town3d-no-shadows");
    EXPECT_LT(shadowed(with, without), 300) << "a shadow with shadows off";
}

TEST_F(Look3D, RoadPiecesShowTheirMarkings) {
    // Straight down onto the zebra crossing (z = 22) from 14 m up.
    look({0, 14, 22}, {90, 0, 0});
    Frame f = app->shot("town3d-zebra");
    auto white = [](ll::Color p) { return p.r > 0.75f && p.g > 0.75f && p.b > 0.72f; };
    // Stripes: 0.5 m of paint, 0.5 m of asphalt, across the 7 m road.
    int row = static_cast<int>(project({0, 0, 22}).y);
    int changes = 0;
    bool was = white(f.at(static_cast<int>(project({-3.4f, 0, 22}).x), row));
    for (int x = static_cast<int>(project({-3.4f, 0, 22}).x); x < project({3.4f, 0, 22}).x; ++x)
        if (white(f.at(x, row)) != was) {
            was = !was;
            ++changes;
        }
    EXPECT_GE(changes, 12) << "the zebra crossing's stripes";
    EXPECT_LE(changes, 18);
    // The edge lines of the road, away from the crossing.
    for (float x : {-3.27f, 3.27f}) {
        ll::Vec2 p = project({x, 0, 26.5f});
        EXPECT_GT(count(f, {p.x - 2, p.y - 2, 5, 5}, white), 15) << "edge line at x = " << x;
    }
    // The asphalt between the lines is textured, not flat grey.
    ll::Vec2 a = project({-1.0f, 0, 27});
    float lo = 1, hi = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            float l = luma(f.at(static_cast<int>(a.x) + x, static_cast<int>(a.y) + y));
            lo = std::min(lo, l);
            hi = std::max(hi, l);
        }
    EXPECT_GT(hi - lo, 0.03f) << "flat asphalt";
    EXPECT_LT(hi, 0.6f) << "asphalt is dark";
}

TEST_F(Look3D, ASignBoardShowsItsSign) {
    // In front of the stop sign's board (face at 2 m high, facing −z).
    look({-4.3f, 2.0f, 14.6f}, {0, 0, 0});
    Frame stop = app->shot("town3d-sign-stop");
    // The face: 0.76 m square, its picture inset a little.
    ll::Vec2 a = project({-4.6f, 2.3f, 16.44f}), b = project({-4.0f, 1.7f, 16.44f});
    ll::Rect face{a.x, a.y, b.x - a.x, b.y - a.y};
    float area = face.w * face.h;
    ASSERT_GT(area, 150 * 150) << "the board fills the view";
    EXPECT_GT(count(stop, face, reddish), 0.4f * area) << "the stop sign is red";

    ll::Object* board = nullptr;
    for (auto& o : app->engine().scenes().activeScene()->roots())
        if (o->name() == "SignBoard" && std::abs(o->transform().position.z - 16.5f) < 0.1f)
            board = o.get();
    ASSERT_NE(board, nullptr);
    board->getComponent<ll::SignBoard>()->sign.name = "signs/informatory/hospital";
    app->step(1);
    Frame hospital = app->shot("town3d-sign-hospital");
    auto blue = [](ll::Color p) { return p.b > 0.2f && p.b > 2 * p.r && p.b > 1.3f * p.g; };
    EXPECT_GT(count(hospital, face, blue), 0.25f * area) << "the board follows its sign";
    EXPECT_LT(count(hospital, face, reddish), 0.5f * count(stop, face, reddish));
}

TEST_F(Look3D, ASignIsNotMirrored) {
    // A picture red on its left half and blue on its right, on the stop board.
    SDL_Surface* pic = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(pic, nullptr);
    SDL_Rect left{0, 0, 32, 64}, right{32, 0, 32, 64};
    SDL_FillRect(pic, &left, SDL_MapRGBA(pic->format, 220, 20, 20, 255));
    SDL_FillRect(pic, &right, SDL_MapRGBA(pic->format, 20, 40, 220, 255));
    std::vector<char> png(1 << 16);
    SDL_RWops* rw = SDL_RWFromMem(png.data(), static_cast<int>(png.size()));
    ASSERT_EQ(IMG_SavePNG_RW(pic, rw, 0), 0);
    png.resize(static_cast<std::size_t>(SDL_RWtell(rw)));
    SDL_RWclose(rw);
    SDL_FreeSurface(pic);
    std::string sprite = ll::storeRuntimePicture("halves", std::string(png.begin(), png.end()));

    for (auto& o : app->engine().scenes().activeScene()->roots())
        if (o->name() == "SignBoard" && std::abs(o->transform().position.z - 16.5f) < 0.1f)
            o->getComponent<ll::SignBoard>()->sign.name = sprite;
    look({-4.3f, 2.0f, 14.6f}, {0, 0, 0});
    Frame f = app->shot("town3d-sign-halves");
    ll::Vec2 a = project({-4.6f, 2.3f, 16.44f}), b = project({-4.0f, 1.7f, 16.44f});
    float w = (b.x - a.x) / 2, h = b.y - a.y;
    auto blue = [](ll::Color p) { return p.b > 0.2f && p.b > 2 * p.r; };
    EXPECT_GT(count(f, {a.x, a.y, w, h}, reddish), 0.8f * w * h) << "left half";
    EXPECT_GT(count(f, {a.x + w, a.y, w, h}, blue), 0.8f * w * h) << "right half";
}

TEST_F(Look3D, AMissingModelIsReportedAndTheRestIsDrawn) {
    find("Car/Body")->getComponent<ll::MeshRenderer>()->model = "models/no-such-car.gltf";
    app->step(2);
    Frame f = app->shot("town3d-missing-model");
    bool reported = false;
    for (const ll::LogLine& l : ll::log().linesSince(0))
        reported |= l.level == ll::LogLevel::Error &&
                    l.text.find("models/no-such-car.gltf") != std::string::npos;
    EXPECT_TRUE(reported) << "the log names the missing file";
    ll::Vec2 car = project({-1.75f, 0.8f, 0});
    EXPECT_LT(count(f, {car.x - 80, car.y - 60, 160, 120}, reddish), 500) << "no body drawn";
    EXPECT_GT(f.distinctColours(), 300) << "the rest of the street is drawn";
}

// The test ground as a learner first sees it: the chase camera behind the
// red car on the practice lane, its shadow beside it, cones ahead.
TEST(TestGroundLook, TheChaseCameraShowsTheCarItsShadowAndTheCones) {
    REQUIRE_DISPLAY();
    lltest::RenderOptions o;
    o.scene = "TestGround";
    RenderApp app(o);
    app.step(30);
    Frame f = app.shot("testground");
    EXPECT_GT(f.distinctColours(), 300);
    // The car stands in the middle of the picture, below the horizon.
    ll::Rect middle{560, 330, 160, 120};
    EXPECT_GT(count(f, middle, reddish), 0.4f * middle.w * middle.h)
        << "no car ahead of the camera";
    auto orange = [](ll::Color p) { return p.r > 0.6f && p.g > 0.2f && p.g < 0.6f && p.b < 0.2f; };
    EXPECT_GT(count(f, {0, 200, 640, 200}, orange), 30) << "no cones on the left of the yard";

    // Hiding the car takes its shadow off the lane.
    app.engine().scenes().activeScene()->findPath("Car/Body")->setActive(false);
    app.step(1);
    Frame bare = app.shot("testground-no-car");
    int shadowed = 0;
    for (int y = 300; y < 620; ++y)
        for (int x = 300; x < 980; ++x) {
            ll::Color p = f.at(x, y);
            bool grey = std::abs(p.r - p.g) < 0.05f && std::abs(p.g - p.b) < 0.06f;
            shadowed += grey && luma(p) > 0.12f && luma(p) < 0.75f * luma(bare.at(x, y));
        }
    EXPECT_GT(shadowed, 4000) << "no shadow of the car on the lane";
}
