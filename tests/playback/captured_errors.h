// The errors the players under test raised, oldest first.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> &CapturedErrors();
