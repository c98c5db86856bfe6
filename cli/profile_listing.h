// The profile catalogue as text: the list of every profile and one
// profile's lists with their items.
#pragma once

#include <string>

// "  N  caption" per profile, with the output extension.
std::string ProfileListText();
// Each list of profile N: its command-line name, its label, the items
// numbered from 1 with the preselected one marked "*"; lists the profile
// disables (the video lists of an audio-only profile) say so.
std::string ProfileDetailText(int profile);
