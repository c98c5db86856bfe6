// TForm8's widgets: creation, layout and showing the model's state.
#include "app/options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/add_prompts.h"
#include "services/qt_text.h"

namespace {

// Each option list is read-only and shows up to 30 rows when open. It is sized for about 24
// characters plus an icon, so the lists line up whatever their items.
QComboBox* NewList(QWidget* parent) {
  auto* list = new QComboBox(parent);
  list->setEditable(false);
  list->setMaxVisibleItems(30);
  list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  list->setMinimumContentsLength(24);
  return list;
}

QFormLayout* NewForm() {
  auto* form = new QFormLayout;
  form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->setHorizontalSpacing(10);
  form->setVerticalSpacing(6);
  return form;
}

// The caption comes from ListLabel for the list's kind. The 96-pixel minimum matches the hand-made
// source, filter and cut labels, so the label columns of all forms align.
QLabel* FormLabel(TOptionList list, QWidget* parent) {
  auto* label = new QLabel(Text(ListLabel(list)), parent);
  label->setMinimumWidth(96);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

}  // namespace

// Only the cut window is shown here; the lists stay empty until showEvent runs FormShow, which
// fills them through Button2Click.
TForm8::TForm8(TOptionSettings& settings, IUserPrompts& prompts, QWidget* parent)
    : QDialog(parent), settings_(settings), prompts_(prompts) {
  setWindowTitle(QStringLiteral("选项设置"));
  setFixedSize(590, 629);
  BuildWidgets();
  ShowCutWindow();
}

TForm8::~TForm8() = default;

// Creates every widget and lays them out top to bottom: source and video encoder, video group,
// audio encoder, audio group, cut group, stretch, buttons. Then it connects the signals. It must
// run before any Show method, since they dereference these pointers.
void TForm8::BuildWidgets() {
  suiEdit1 = new QLineEdit(this);
  suiEdit1->setReadOnly(true);
  // boxes is indexed by the TOptionList value, so this order must match that enum. The rows below
  // that name suiComboBox1, suiComboBox5 and suiComboBox8 rely on them being the video encoder,
  // audio encoder and aspect lists. Each box ends up both in its named member and in lists_.
  QComboBox** boxes[kOptionListCount] = {&suiComboBox1, &suiComboBox2, &suiComboBox3, &suiComboBox4,
                                         &suiComboBox5, &suiComboBox6, &suiComboBox7, &suiComboBox8,
                                         &suiComboBox9, &suiComboBox10};
  for (TOptionList list : kAllOptionLists) {
    *boxes[list] = NewList(this);
    lists_[list] = *boxes[list];
  }

  auto* top = NewForm();
  auto* sourceLabel = new QLabel(QStringLiteral("视频源："), this);
  sourceLabel->setMinimumWidth(96);
  sourceLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  top->addRow(sourceLabel, suiEdit1);
  top->addRow(FormLabel(olVideoEncoder, this), suiComboBox1);

  suiRadioGroup1 = new QGroupBox(QStringLiteral("视频编码详细设置"), this);
  auto* video = NewForm();
  // The video rows are taken from lists_ by kind, in the order they appear on screen.
  for (TOptionList list : {olVideoBitRate, olResolution, olFrameRate})
    video->addRow(FormLabel(list, suiRadioGroup1), lists_[list]);
  suiCheckBox2 = new QCheckBox(suiRadioGroup1);
  suiCheckBox3 = new QCheckBox(suiRadioGroup1);
  suiCheckBox4 = new QCheckBox(suiRadioGroup1);
  auto* filters = new QHBoxLayout;
  // The boxes get their text from the mappings. Every filter listed there needs a case in
  // FilterBox, which returns null for any other value.
  for (const TVideoFilterMapping& row : VideoFilterMappings()) {
    FilterBox(row.Filter)->setText(Text(row.Label));
    filters->addWidget(FilterBox(row.Filter));
  }
  filters->addStretch();
  auto* filterLabel = new QLabel(QStringLiteral("视频滤镜："), suiRadioGroup1);
  filterLabel->setMinimumWidth(96);
  filterLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  video->addRow(filterLabel, filters);
  video->addRow(FormLabel(olAspect, suiRadioGroup1), suiComboBox8);
  suiRadioGroup1->setLayout(video);

  auto* audioTop = NewForm();
  audioTop->addRow(FormLabel(olAudioEncoder, this), suiComboBox5);

  suiRadioGroup2 = new QGroupBox(QStringLiteral("音频编码详细设置"), this);
  auto* audio = NewForm();
  for (TOptionList list : {olAudioBitRate, olSampleRate, olChannels, olVolume})
    audio->addRow(FormLabel(list, suiRadioGroup2), lists_[list]);
  suiRadioGroup2->setLayout(audio);

  suiRadioGroup3 = new QGroupBox(QStringLiteral("分割截取视频"), this);
  suiCheckBox1 = new QCheckBox(QStringLiteral("允许截取视频"), suiRadioGroup3);
  suiButton3 = new QPushButton(QStringLiteral("预览视频"), suiRadioGroup3);
  // Row 0 holds the cut box (columns 0–2) and the preview button (6–7). Rows 1 and 2 hold the
  // start and end times: label in column 0, hour, minute and second fields in columns 1, 3 and 5,
  // units in 2, 4 and 6. Row 3 holds the note across all eight columns.
  auto* cut = new QGridLayout;
  cut->addWidget(suiCheckBox1, 0, 0, 1, 3);
  cut->addWidget(suiButton3, 0, 6, 1, 2);
  const char* rowLabels[2] = {
      "转换起始时间：",
      "转换停止时间：",
  };
  const char* units[3] = {"时", "分", "秒"};
  for (int row = 0; row < 2; ++row) {
    auto* label = new QLabel(QString::fromUtf8(rowLabels[row]), suiRadioGroup3);
    label->setMinimumWidth(96);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cut->addWidget(label, row + 1, 0);
    for (int part = 0; part < 3; ++part) {
      auto* field = new QLineEdit(suiRadioGroup3);
      field->setFixedWidth(56);
      field->setAlignment(Qt::AlignRight);
      // Key presses in each time field pass through this dialog's eventFilter first, so a refused
      // key is discarded before the field sees it.
      field->installEventFilter(this);
      // row * 3 + part puts start h, m, s at 0..2 and end h, m, s at 3..5; for example end minutes
      // is 1 * 3 + 1 = 4. The TCutField casts in the textChanged handlers depend on this order.
      TimeFields[std::size_t(row * 3 + part)] = field;
      cut->addWidget(field, row + 1, 1 + part * 2);
      cut->addWidget(new QLabel(QString::fromUtf8(units[part]), suiRadioGroup3), row + 1,
                     2 + part * 2);
    }
  }
  cutNote_ = new QLabel(suiRadioGroup3);
  cutNote_->setWordWrap(true);
  cut->addWidget(cutNote_, 3, 0, 1, 8);
  // Only the last column stretches, so the time fields and units keep their widths at the left.
  cut->setColumnStretch(7, 1);
  suiRadioGroup3->setLayout(cut);

  suiButton1 = new QPushButton(QStringLiteral("确定"), this);
  suiButton2 = new QPushButton(QStringLiteral("取消"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  // The preview button in the cut group gets the same minimum size as 确定 and 取消.
  for (QPushButton* button : {suiButton1, suiButton2, suiButton3}) button->setMinimumSize(88, 28);
  // Enter is "确定" wherever no control takes it itself (an open list takes
  // it to choose an item); on a focused button it presses that button.
  suiButton1->setDefault(true);
  buttons->addWidget(suiButton1);
  buttons->addWidget(suiButton2);

  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(6);
  layout->addLayout(top);
  layout->addWidget(suiRadioGroup1);
  layout->addLayout(audioTop);
  layout->addWidget(suiRadioGroup2);
  layout->addWidget(suiRadioGroup3);
  layout->addStretch();
  layout->addLayout(buttons);

  // activated is emitted only for choices the user makes, not for ShowLists' clear, addItem and
  // setCurrentIndex, so refilling the lists never loops back into UserChoose.
  for (TOptionList list : kAllOptionLists)
    connect(lists_[list], &QComboBox::activated, this,
            [this, list](int index) { UserChoose(list, index); });
  // toggled fires on programmatic changes too, which is why ShowFilters and Button3Click block
  // each box's signals while setting it.
  for (const TVideoFilterMapping& row : VideoFilterMappings()) {
    const TVideoFilter filter = row.Filter;
    connect(FilterBox(filter), &QCheckBox::toggled, this,
            [this, filter](bool ticked) { model_.SetFilter(filter, ticked); });
  }
  connect(suiCheckBox1, &QCheckBox::clicked, this, &TForm8::suiCheckBox1Click);
  // Every text change goes into the model at once. textChanged also fires on setText, so
  // ShowCutWindow's writes echo the model's own value back.
  for (std::size_t i = 0; i < TimeFields.size(); ++i)
    connect(TimeFields[i], &QLineEdit::textChanged, this, [this, i](const QString& text) {
      model_.SetCutField(TCutField(i), text.toStdString());
    });
  connect(suiButton1, &QPushButton::clicked, this, &TForm8::suiButton1Click);
  connect(suiButton2, &QPushButton::clicked, this, &TForm8::suiButton2Click);
  connect(suiButton3, &QPushButton::clicked, this, &TForm8::suiButton3Click);
}

// Fixed mapping from filter to its check box; null for a value outside the three cases.
QCheckBox* TForm8::FilterBox(TVideoFilter filter) const {
  switch (filter) {
    case vfHorizontalFlip:
      return suiCheckBox2;
    case vfVerticalFlip:
      return suiCheckBox3;
    case vfNegative:
      return suiCheckBox4;
  }
  return nullptr;
}

// Rebuilds every list from the model: its items, its selection (index -1, nothing selected, when
// the model has none) and its enabled state. It runs after each choice because a choice may refill
// dependent lists.
void TForm8::ShowLists() {
  for (TOptionList list : kAllOptionLists) {
    QComboBox* box = lists_[list];
    box->clear();
    for (std::string_view item : model_.Items(list)) box->addItem(Text(item));
    const auto selected = model_.SelectedIndex(list);
    box->setCurrentIndex(selected ? int(*selected) : -1);
    box->setEnabled(model_.IsEnabled(list));
  }
}

void TForm8::ShowFilters() {
  for (const TVideoFilterMapping& row : VideoFilterMappings()) {
    QCheckBox* box = FilterBox(row.Filter);
    // Without the blocker, setChecked would raise toggled and write the same value back through
    // model_.SetFilter.
    const QSignalBlocker block(box);
    box->setChecked(model_.Filter(row.Filter));
    box->setEnabled(model_.FiltersEnabled());
  }
}

void TForm8::ShowCutWindow() {
  {
    const QSignalBlocker block(suiCheckBox1);
    suiCheckBox1->setChecked(model_.CutEnabled());
  }
  suiCheckBox1->setEnabled(model_.CutAllowed());
  cutNote_->setText(Text(model_.CutNote()));
  // A hidden label takes no space in the grid, so an empty note leaves no gap under the time rows.
  cutNote_->setVisible(!model_.CutNote().empty());
  const TCutFields& fields = model_.CutFields();
  for (std::size_t i = 0; i < TimeFields.size(); ++i) {
    const QString text = QString::fromStdString(fields[i]);
    // Only changed fields are written: setText moves the cursor to the end, so rewriting an equal
    // text while the user types would disturb editing.
    if (TimeFields[i]->text() != text) TimeFields[i]->setText(text);
    TimeFields[i]->setEnabled(model_.CutFieldsEnabled());
  }
}

// Converts the model's strings for Qt callers; the first is taken as raw bytes, the other two go
// through Text.
QString TForm8::SourceDuration() const { return QString::fromStdString(model_.SourceDuration()); }
QString TForm8::DialogMode() const { return Text(model_.DialogMode()); }
QString TForm8::DiscTarget() const { return Text(model_.DiscTarget()); }
