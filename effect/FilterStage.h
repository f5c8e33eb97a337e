// One state-variable filter stage for both channels: the low and band values
// carry from sample to sample, high is the stage's latest (high-pass) output.
#pragma once

struct FilterStage {
    float lowL, lowR;
    float highL, highR;
    float bandL, bandR;
};
