// The graphics quality on the settings panel: `SetQuality:0` Auto (the
// default), `SetQuality:1` High, `SetQuality:2` Battery saver, stored as the
// preference "GraphicsQuality" and taken at once (see
// platform/app/graphics_quality.h).
#pragma once

#include "shell/ChoiceRow.h"

class GraphicsScript : public ChoiceRow {
  public:
    void SetQuality(std::int32_t quality);
    static void bind(ll::ClassBuilder<GraphicsScript>& b);

  protected:
    std::int32_t chosen() const override;
};
