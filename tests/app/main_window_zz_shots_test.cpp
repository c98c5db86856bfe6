/*
 * Builds a main window over three short generated sources added as rows, puts the first two part
 * way through and marks the third failed with a reason, then selects the second row. For each skin
 * name it applies the skin, sets the running state for "none", skin7 and skin15 and the ready
 * state for the rest, lets pending events paint, and saves a grab of the window as a PNG named
 * after the skin.
 */
#include <gtest/gtest.h>
#include <QComboBox>
#include "services/skin.h"
#include "app/main_window_tables.h"
#include "tests/app/main_window_test_support.h"
#include "tests/support/library_setup.h"
#include "tests/support/media_fixture.h"
TEST(Shots, Take) {
  MainWindowApplication();
  EnsureLibrariesLoaded();
  TForm1 form;
  for (const char* n : {"电影_一.avi", "b_clip.mkv", "c.avi"}) {
    std::string s = TestHome().File(n);
    TFixtureSpec spec; spec.duration = 0.2;
    MakeMediaFile(spec, s);
    AddRow(form, DefaultSettings(1, s, form.OutputDir().toStdString()));
  }
  form.show();
  auto rows = form.Queue().Rows();
  // The first row is shown at 61500 of 120000 and the second at 12000 of 120000, so the skins are
  // seen with two different progress fills.
  form.JobProgress(rows[0].Id, 61500, 120000);
  form.JobProgress(rows[1].Id, 12000, 120000);
  TJobEnd end; end.Outcome = joFailed; end.Reason = "Unknown encoder";
  form.JobEnded(rows[2].Id, end);
  form.QueueList()->SelectRow(1);
  for (const char* skin : {"none", "skin1","skin2","skin3","skin4","skin5","skin6","skin7","skin8","skin9","skin10","skin11","skin12","skin13","skin14","skin15","skin16","skin17","skin18"}) {
    ApplySkin(&form, skin);
    form.ApplyState(std::string(skin) == "skin15" || std::string(skin)=="skin7" || std::string(skin)=="none" ? wsRunning : wsReady);
    QApplication::processEvents();
    form.grab().save(QString("/tmp/win1_shot_%1.png").arg(skin));
  }
}
