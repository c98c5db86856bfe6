/*
 * Renders the profile catalogue as plain text: one padded line per profile, or one profile's
 * header followed by each list in kAllOptionLists with its name, label and numbered items.
 */
#include "cli/profile_listing.h"

#include <cstdio>

#include "cli/display_format.h"
#include "profiles/profile_catalogue.h"

std::string ProfileListText() {
  std::string text;
  for (const TProfile& p : Profiles()) {
    char number[16];
    std::snprintf(number, sizeof number, "%3d  ", p.Index);
    text += number + PadToWidth(p.Caption, 52) + "  " + std::string(p.Extension) + "\n";
  }
  return text;
}

std::string ProfileDetailText(int index) {
  const TProfile* p = FindProfile(index);
  // An index that FindProfile does not know yields an empty string.
  if (!p) return {};
  std::string text = std::to_string(p->Index) + "  " + std::string(p->Caption) + "  (" +
                     std::string(p->Extension) + (p->AudioOnly ? ", 纯音频" : "") + ")\n";
  for (TOptionList list : kAllOptionLists) {
    const TListCell& cell = p->List(list);
    text += "\n" + std::string(ListName(list)) + "  " + std::string(ListLabel(list));
    if (p->AudioOnly && IsVideoList(list)) {
      text += "  (纯音频类型不可用)\n";
      continue;
    }
    text += "\n";
    for (std::size_t i = 0; i < cell.Items.size(); ++i) {
      char number[32];
      // Items are numbered from 1, and the item equal to Preselected is marked; for example, a
      // preselected third item prints "  *  3  ".
      std::snprintf(number, sizeof number, "  %c %2zu  ",
                    cell.Items[i] == cell.Preselected ? '*' : ' ', i + 1);
      text += number + std::string(cell.Items[i]) + "\n";
    }
  }
  return text;
}
