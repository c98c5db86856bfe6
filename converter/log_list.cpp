#include "converter/log_list.h"

namespace {

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string CutLogText(std::string text) {
  if (text.size() <= LogLineLimit) return text;
  std::size_t end = LogLineLimit;
  // Back off to the start of a multi-byte sequence, but only within one
  // sequence's length, so malformed text is still cut near the limit.
  for (std::size_t back = 0; back < 3 && end > 0 && IsUtf8Continuation(text[end]); ++back) --end;
  if (IsUtf8Continuation(text[end])) end = LogLineLimit;
  text.resize(end);
  return text;
}

TLogList::~TLogList() { Clear(); }

TLogItem& TLogList::FindOrAdd(std::thread::id threadId) {
  if (first_.ThreadId == std::thread::id() || first_.ThreadId == threadId) {
    first_.ThreadId = threadId;
    return first_;
  }
  for (TLogItem* item = first_.Next.get(); item; item = item->Next.get())
    if (item->ThreadId == threadId) return *item;
  auto added = std::make_unique<TLogItem>();
  added->ThreadId = threadId;
  added->Next = std::move(first_.Next);
  first_.Next = std::move(added);
  return *first_.Next;
}

std::vector<std::string> TLogList::Append(std::thread::id threadId, std::string_view prefix,
                                          std::string_view message) {
  std::lock_guard guard(lock_);
  TLogItem& item = FindOrAdd(threadId);
  std::string text = item.Text.empty() ? std::string(prefix) : std::move(item.Text);
  text += message;

  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t feed; (feed = text.find('\n', start)) != std::string::npos; start = feed + 1)
    lines.push_back(CutLogText(text.substr(start, feed - start)));
  item.Text = CutLogText(text.substr(start));
  return lines;
}

void TLogList::Clear() {
  std::lock_guard guard(lock_);
  first_.ThreadId = std::thread::id();
  first_.Text.clear();
  // Unlinked one by one: a long chain must not recurse through destructors.
  for (auto next = std::move(first_.Next); next;) next = std::move(next->Next);
}
