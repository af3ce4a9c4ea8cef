#pragma once

// Predicted seismic intensity at a place: peak ground velocity after Si and Midorikawa
// (1999), source-type term 0, amplification 1.31, converted to intensity after
// Midorikawa et al. (1999), plus 0.1. Depth and distance in km.
float CalcShindo(int depth, int distance, float mag);
