// Checking a picture probe's answers against a table of names.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>

#include "notation/picture_probe.h"

struct ProbeCase {
    const char* name;
    bool there;
    int width = 0;
    int height = 0;
};

// Whether the probe finds each name, and at the size given when it does.
inline void ExpectProbeAnswers(const TPictureProbe& probe, std::initializer_list<ProbeCase> cases)
{
    for (const ProbeCase& c : cases) {
        const std::optional<TPictureSize> size = probe(c.name);
        ASSERT_EQ(size.has_value(), c.there) << c.name;
        if (size) {
            EXPECT_EQ(size->width, c.width) << c.name;
            EXPECT_EQ(size->height, c.height) << c.name;
        }
    }
}
