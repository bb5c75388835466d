// Tests change one thing of the engine's configuration at a time.
#pragma once

#include "layout/layout_engine.h"

// The engine configured as before but for field, now value.
template <class T, class V>
void SetLayoutOption(TLayoutEngine& engine, T TLayoutConfig::*field, V value)
{
    TLayoutConfig config = engine.Config();
    config.*field = static_cast<T>(value);
    engine.Configure(config);
}

// The engine configured as before but for the page area.
inline void SetPageArea(TLayoutEngine& engine, int width, int height)
{
    TLayoutConfig config = engine.Config();
    config.pageWidth = width;
    config.pageHeight = height;
    engine.Configure(config);
}
