#include "app/catalogue_window.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>
#include <iterator>

#include "app/add_prompts.h"
#include "app/add_window_look.h"
#include "app/options_dialog.h"
#include "profiles/option_mapping.h"
#include "profiles/profile_catalogue.h"
#include "services/qt_text.h"

namespace {

// The catalogue's icon list; a profile names its picture by position. The
// list grows with the profiles: an index without a picture shows none.
constexpr const char* kIconFiles[] = {"00_pc_avi",
                                      "01_mp4_player_avi",
                                      "02_dvd_player_avi",
                                      "03_psp",
                                      "04_ps3",
                                      "05_ipod_video",
                                      "06_ipod_touch",
                                      "07_iphone",
                                      "08_apple_tv",
                                      "09_phone_3gp",
                                      "10_symbian_mp4",
                                      "11_phone_mp4",
                                      "12_sony_player",
                                      "13_sony_hd_player",
                                      "14_pc_mp4",
                                      "15_swf",
                                      "16_flv",
                                      "17_rm",
                                      "18_mkv",
                                      "19_mov",
                                      "20_mpeg",
                                      "21_dvd_disc",
                                      "22_svcd_disc",
                                      "23_vcd_disc",
                                      "24_wmv",
                                      "25_phone_3g2",
                                      "26_mp3",
                                      "27_wma",
                                      "28_aac",
                                      "29_ac3",
                                      "30_ogg",
                                      "31_mp2",
                                      "32_cd_wav",
                                      "33_flac",
                                      "34_rm_audio",
                                      "35_amr",
                                      "36_mjpeg",
                                      "37_asf",
                                      "38_hevc_mp4",
                                      "39_webm",
                                      "40_av1",
                                      "41_h264_mp4",
                                      "42_remux",
                                      "43_opus"};

QIcon ProfileIcon(int icon) {
  if (icon < 0 || icon >= int(std::size(kIconFiles))) return {};
  return QIcon(QStringLiteral(":/icons/profiles/%1.svg").arg(QLatin1String(kIconFiles[icon])));
}

}  // namespace

TForm7::TForm7(TOptionSettings& settings, IUserPrompts& prompts, QWidget* parent)
    : QDialog(parent), settings_(settings), prompts_(prompts) {
  Q_INIT_RESOURCE(profile_icons);
  setWindowTitle(QStringLiteral("选择转换格式"));
  setFixedSize(895, 638);

  Label1 = new QLabel(QStringLiteral("请选择您要转换的影片格式："), this);
  suiListView1 = new QListWidget(this);
  // Skins on a dark ground give the pictures a light tile by this name: the
  // pictures carry dark lettering.
  suiListView1->setObjectName(QStringLiteral("suiListView1"));
  suiListView1->setViewMode(QListView::IconMode);
  suiListView1->setIconSize(QSize(60, 60));
  // Long captions wrap onto up to three lines under their pictures.
  suiListView1->setGridSize(QSize(140, 124));
  suiListView1->setMovement(QListView::Static);
  suiListView1->setResizeMode(QListView::Adjust);
  suiListView1->setWordWrap(true);
  suiListView1->setTextElideMode(Qt::ElideNone);
  suiListView1->setSpacing(4);
  suiListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  KeepSelectionVisible(*suiListView1);

  suiButton1 = new QPushButton(QStringLiteral("下一步"), this);
  suiButton2 = new QPushButton(QStringLiteral("取消"), this);
  for (QPushButton* button : {suiButton1, suiButton2}) button->setMinimumSize(88, 28);
  // Enter goes on with the selected profile, as a double click does (the
  // list passes Enter on); on a focused button it presses that button.
  suiButton1->setDefault(true);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(suiButton1);
  buttons->addWidget(suiButton2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(suiListView1, 1);
  layout->addLayout(buttons);

  connect(suiListView1, &QListWidget::itemSelectionChanged, this, &TForm7::suiListView1SelectItem);
  // Not itemDoubleClicked: that comes only for a profile, and a double click
  // beside them, which leaves nothing selected, must tell so.
  suiListView1->viewport()->installEventFilter(this);
  connect(suiButton1, &QPushButton::clicked, this, &TForm7::suiButton1Click);
  connect(suiButton2, &QPushButton::clicked, this, &TForm7::suiButton2Click);

  Button2Click();  // the profile icons are filled once, when the window is made
}

void TForm7::Button2Click() {
  suiListView1->clear();
  for (const TProfile& profile : Profiles()) {
    auto* item = new QListWidgetItem(ProfileIcon(profile.Icon), Text(profile.Caption));
    item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    item->setSizeHint(QSize(132, 116));
    item->setToolTip(Text(profile.Caption));
    suiListView1->addItem(item);
  }
  suiListView1->setCurrentRow(0);
}

void TForm7::FormShow() {
  CatalogueResult = QStringLiteral("1");
  ApplyWindowSkin(*this);  // every showing takes the skin chosen last
}

void TForm7::suiListView1SelectItem() {
  const QList<QListWidgetItem*> selected = suiListView1->selectedItems();
  settings_.ProfileIndex = selected.isEmpty() ? 0 : suiListView1->row(selected.first()) + 1;
}

void TForm7::suiButton1Click() {
  if (suiListView1->selectedItems().isEmpty()) {
    prompts_.Inform(this, Text(kMessageTitle), Text(kNoProfileMessage));
    return;
  }
  // Going on ends this modal run; ChooseProfile opens the option settings
  // dialog and shows the catalogue again when that is cancelled.
  done(QDialog::Accepted);
}

void TForm7::suiListView1DblClick() { suiButton1Click(); }

void TForm7::suiButton2Click() { reject(); }

void TForm7::reject() {
  CatalogueResult = QStringLiteral("2");
  QDialog::reject();
}

bool TForm7::ChooseProfile() {
  for (;;) {
    const int result = exec();
    // The main window under the catalogue is redrawn once it closes.
    if (parentWidget()) parentWidget()->update();
    if (result != QDialog::Accepted) {
      CatalogueResult = QStringLiteral("2");
      return false;
    }
    if (!options_ || options_->exec() == QDialog::Accepted) {
      CatalogueResult = QStringLiteral("1");
      return true;
    }
  }
}

bool TForm7::eventFilter(QObject* watched, QEvent* event) {
  const bool press = event->type() == QEvent::MouseButtonPress;
  const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
  if (watched != suiListView1->viewport() || !(press || doubleClick) ||
      static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
    return QDialog::eventFilter(watched, event);
  if (press &&
      !suiListView1->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()).isValid()) {
    // A click beside the profiles leaves none chosen; going on then asks
    // for one.
    suiListView1->clearSelection();
  }
  if (doubleClick) {
    // The first click of the pair has already chosen the profile under the
    // mouse, or none beside the profiles.
    suiListView1DblClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TForm7::showEvent(QShowEvent* event) {
  CentreOnScreen(*this);
  FormShow();
  QDialog::showEvent(event);
}
