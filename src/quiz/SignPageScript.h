// One road-sign page of the home screen: a grid of one group's signs, each
// with its picture and name, built when the page is first shown from the
// sign index (assets/signs/index.json) into `grid`, the content of the
// page's scroll view. Adding a sign to the index adds it to its page.
//
// Tapping a sign opens `detail` with the sign's picture, name, meaning and
// the action it asks of the driver, all from the index, in the chosen
// language (signs/index.hi.json for Hindi, the same signs in the same order).
#pragma once

#include "platform/core/script.h"
#include "quiz/SignDetail.h"

#include <string>

class SignPageScript : public ll::Script {
  public:
    std::string group;                      // mandatory | cautionary | informatory
    std::string signIndex = "signs/index";  // the index asset
    ll::Ref<ll::Object> grid;
    ll::Ref<SignDetail> detail;
    int columns = 4;
    int portraitColumns = 2;  // in the portrait layout
    float cellHeight = 250;
    float spacing = 16;
    ll::Color cardColor{0.969f, 0.976f, 0.988f, 1};
    ll::Color nameColor{0.078f, 0.129f, 0.239f, 1};

    void onCreate() override;
    int signCount() const { return count_; }
    static void bind(ll::ClassBuilder<SignPageScript>& b);

  private:
    void build();
    int count_ = 0;
};
