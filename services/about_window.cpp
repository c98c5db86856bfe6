/*
 * TLinkLabel is an underlined label whose colour follows the hover state through its own style
 * sheet. Releasing the left button inside it opens its address and emits Opened with the result.
 * TForm4 is a fixed-size dialog that sets the picture beside the product, author and two link
 * lines, with an OK button that accepts. On each show it centres itself, resets the link colours,
 * applies the saved skin, then restyles the links.
 */
#include "services/about_window.h"

#include <QBoxLayout>
#include <QEnterEvent>
#include <QMouseEvent>

#include "services/about_links.h"
#include "services/skin.h"

namespace {

// setFamilies gives the fallback order, so the first installed family of the three is used at the
// requested pixel size.
QFont SongFont(int pixels) {
  QFont font(QStringLiteral("宋体"));
  // The classic face is rarely installed here; the CJK font stands in.
  font.setFamilies(
      {QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei")});
  font.setPixelSize(pixels);
  return font;
}

}  // namespace

// ResetColours sets the default values, then ShowColours writes the first, unhovered style sheet.
TLinkLabel::TLinkLabel(const QString& text, QString address, QWidget* parent)
    : QLabel(text, parent), address_(std::move(address)) {
  setCursor(Qt::PointingHandCursor);
  ResetColours();
  ShowColours();
}

void TLinkLabel::ResetColours() {
  // Only the values: restyling now would take the colours of the skin that
  // is still applied.
  linkColor_ = QColor(Qt::blue);
  hoverColor_ = QColor(Qt::red);
}

void TLinkLabel::ShowColours() { SetHovered(hovered_); }

// An invalid or unchanged colour is ignored; otherwise the label is restyled at once with its
// current hover state.
void TLinkLabel::SetLinkColor(const QColor& colour) {
  if (!colour.isValid() || colour == linkColor_) return;
  linkColor_ = colour;
  SetHovered(hovered_);
}

void TLinkLabel::SetHoverColor(const QColor& colour) {
  if (!colour.isValid() || colour == hoverColor_) return;
  hoverColor_ = colour;
  SetHovered(hovered_);
}

// colour.name() gives the #rrggbb form, so any alpha in the colour is dropped from the sheet.
void TLinkLabel::SetHovered(bool hovered) {
  hovered_ = hovered;
  // Set on the label itself so a skin's text colour does not take the link's.
  const QColor colour = hovered ? hoverColor_ : linkColor_;
  setStyleSheet(QStringLiteral("color: %1; text-decoration: underline;").arg(colour.name()));
}

void TLinkLabel::enterEvent(QEnterEvent* event) {
  SetHovered(true);
  QLabel::enterEvent(event);
}

void TLinkLabel::leaveEvent(QEvent* event) {
  SetHovered(false);
  QLabel::leaveEvent(event);
}

// Checking the release point means a press dragged off the label opens nothing. Opened carries
// false when the address is refused or the desktop fails to open it.
void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit Opened(OpenWebOrMailLink(address_));
  QLabel::mouseReleaseEvent(event);
}

TForm4::TForm4(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("关于"));
  setFixedSize(398, 282);
  picture_ = new QLabel(this);
  picture_->setPixmap(ProductPicture(QSize(137, 145)));
  picture_->setFixedSize(137, 145);
  product_ = new QLabel(QStringLiteral("Quorvex 16.3.5"), this);
  product_->setFont(SongFont(16));
  author_ = new QLabel(QStringLiteral("作者：Halvenrow开发组"), this);
  author_->setFont(SongFont(12));
  const QString site = QString::fromLatin1(kWebSite);
  const QString mail = QString::fromLatin1(kSupportMail);
  web_ = new TLinkLabel(QStringLiteral("网址：") + site, site, this);
  mail_ =
      new TLinkLabel(QStringLiteral("联系信箱：") + mail, QStringLiteral("mailto:") + mail, this);
  ok_ = new QPushButton(QStringLiteral("确定"), this);
  ok_->setMinimumSize(88, 30);
  ok_->setDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

  // Product and author first, then the two links, beside the picture.
  product_->setFixedHeight(24);
  // web_ and mail_ are cast to QLabel* so all three pointers share one type in the initializer
  // list.
  for (QLabel* line : {author_, static_cast<QLabel*>(web_), static_cast<QLabel*>(mail_)})
    line->setFixedHeight(20);
  auto* facts = new QVBoxLayout;
  facts->setSpacing(0);
  facts->addSpacing(12);
  facts->addWidget(product_);
  facts->addSpacing(14);
  facts->addWidget(author_);
  facts->addSpacing(14);
  facts->addWidget(web_);
  facts->addSpacing(8);
  facts->addWidget(mail_);
  facts->addStretch();
  auto* top = new QHBoxLayout;
  top->setSpacing(15);
  top->addWidget(picture_, 0, Qt::AlignTop);
  top->addLayout(facts, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 16, 10, 20);
  layout->addLayout(top);
  layout->addStretch();
  layout->addWidget(ok_, 0, Qt::AlignHCenter);
}

void TForm4::showEvent(QShowEvent* event) {
  CentreOnDesktop(this);
  FormShow();
  QDialog::showEvent(event);
}

// ShowColours runs after ApplySavedSkin, so the links' own style sheets are written last, with
// whatever colours they hold by then.
void TForm4::FormShow() {
  // The skin's sheet sets its own link colours while it is applied.
  for (TLinkLabel* link : {web_, mail_}) link->ResetColours();
  ApplySavedSkin(this);
  for (TLinkLabel* link : {web_, mail_}) link->ShowColours();
}
