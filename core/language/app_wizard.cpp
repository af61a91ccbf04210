// The language manager.
#include "core/language/app_wizard.h"

#include <algorithm>

#include "core/streams/error_record.h"

namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// English before any other language; the others by name, letter case ignored.
bool ShowsBefore(const TXLgHeader* a, const TXLgHeader* b) {
  if ((a->LgID == 9) != (b->LgID == 9)) return a->LgID == 9;
  return Lower(a->GetName()) < Lower(b->GetName());
}

}  // namespace

bool TXAppWizard::AddLanguage(TXStream& stream) {
  if (stream.GetSize() <= 0) return false;
  TXOwned<TXLgHeader> header = Make<TXLgHeader>();
  header->AppID = AppID;
  header->AppVer = AppVer;
  if (!LoadObjectFromStream(NewLgFiler, *header, stream, kLgBindHeader)) return false;
  if (Registered_.FindLgID(header->LgID) != nullptr) return false;
  header->Stream = &stream;
  Visible_.Add(&Registered_.Add(std::move(header)));
  RebuildVisible();
  return true;
}

void TXAppWizard::RebuildVisible() {
  Visible_.Clear();
  for (TXLgHeader* h : Registered_.Items()) Visible_.Add(h);
  auto& items = Visible_.Items();
  if (items.size() > 1) std::stable_sort(items.begin(), items.end(), ShowsBefore);
}

bool TXAppWizard::LoadProject(TXLgProject& project, TXStream& stream) {
  project.AppID = AppID;
  project.AppVer = AppVer;
  return LoadObjectFromStream(NewLgFiler, project, stream, kLgBindProject);
}

// A language changes only on the main thread, while no recovery thread runs: threads
// that log read the current language and must never see a selection half done.
bool TXAppWizard::SelectLanguage(int index) {
  if (CurrentThreadId() != MainThreadId()) return false;
  if (index < 0 || static_cast<size_t>(index) >= Visible_.Count()) return false;
  BeginLanguageUpdate();
  bool ok = false;
  TXOwned<TXLgProject> project = Make<TXLgProject>();
  try {
    TXStream* stream = Visible_[static_cast<size_t>(index)].Stream;
    ok = stream != nullptr && LoadProject(*project, *stream);
    if (!ok) {
      project->Words.SetSize(0);
      project->Words.SetPosition(0);
      project->Items.Clear();
      const auto& visible = Visible_.Items();
      const auto first = std::find_if(visible.begin(), visible.end(),
                                      [](const TXLgHeader* h) { return h->Stream != nullptr; });
      if (first != visible.end()) ok = LoadProject(*project, *(*first)->Stream);
    }
    TXLg& current = CurrentLanguage();
    current.Clear();
    // A pack that failed twice leaves the current language empty.
    if (ok) {
      for (size_t i = 0; i < project->Items.Count(); ++i) {
        TXBI& item = project->Items[i];
        current.AddData(item.Name, item.Data.DataClass, item.Data.DataStream);
        item.Data.DataStream.SetSize(0);
      }
      current.LoadWords(project->Words, true);
    }
    if (OnLanguageChanged) OnLanguageChanged(*this);
  } catch (...) {
    // Ends the steps early; the result stays that of the last load.
  }
  project.reset();
  EndLanguageUpdate(true);
  return ok;
}

bool TXAppWizard::SelectLanguageID(uint32_t lgID) {
  const auto& visible = Visible_.Items();
  const auto it = std::find_if(visible.begin(), visible.end(),
                               [lgID](const TXLgHeader* h) { return h->LgID == lgID; });
  return SelectLanguage(it == visible.end() ? 0 : static_cast<int>(it - visible.begin()));
}
