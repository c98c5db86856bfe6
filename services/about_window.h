// TForm4, the About window ("关于"): picture, product and author, the web
// site and support mail links, "确定". User-interface thread only.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

// A link text: blue and underlined, red under the mouse; a click opens its
// address (web or mail only).
class TLinkLabel : public QLabel {
  Q_OBJECT
 public:
  TLinkLabel(const QString& text, QString address, QWidget* parent = nullptr);
  const QString& Address() const { return address_; }
  bool Hovered() const { return hovered_; }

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
