// Pseudo-random integers, reseeded from the clock.
#pragma once

namespace services {

void ReseedRandom();
int RandomBetween(int low, int high);  // both bounds included

}  // namespace services
