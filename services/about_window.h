// TForm4, the About window ("关于"): picture, product and author, the web
// site and support mail links, "确定". User-interface thread only.
#pragma once

#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

// A link text: blue and underlined, red under the mouse; a click opens its
// address (web or mail only). A skin on a dark ground names lighter colours
// in its sheet (`TLinkLabel { qproperty-linkColor: ...; qproperty-hoverColor:
// ...; }`). Around applying a skin: ResetColours (blue and red again), the
// skin, then ShowColours.
class TLinkLabel : public QLabel {
  Q_OBJECT
  Q_PROPERTY(QColor linkColor READ LinkColor WRITE SetLinkColor)
  Q_PROPERTY(QColor hoverColor READ HoverColor WRITE SetHoverColor)
 public:
  TLinkLabel(const QString& text, QString address, QWidget* parent = nullptr);
  const QString& Address() const { return address_; }
  bool Hovered() const { return hovered_; }
  QColor LinkColor() const { return linkColor_; }
  QColor HoverColor() const { return hoverColor_; }
  void SetLinkColor(const QColor& colour);
  void SetHoverColor(const QColor& colour);
  void ResetColours();
  void ShowColours();

 signals:
  void Opened(bool ok);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void SetHovered(bool hovered);

  QString address_;
  bool hovered_ = false;
  QColor linkColor_;
  QColor hoverColor_;
};

class TForm4 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm4(QWidget* parent = nullptr);

  QLabel* Picture() const { return picture_; }
  QLabel* Product() const { return product_; }
  QLabel* Author() const { return author_; }
  TLinkLabel* WebLink() const { return web_; }
  TLinkLabel* MailLink() const { return mail_; }
  QPushButton* OkButton() const { return ok_; }

  void FormShow();  // applies the saved skin

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* picture_ = nullptr;
  QLabel* product_ = nullptr;
  QLabel* author_ = nullptr;
  TLinkLabel* web_ = nullptr;
  TLinkLabel* mail_ = nullptr;
  QPushButton* ok_ = nullptr;
};
