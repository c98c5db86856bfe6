/*
 * Paints the progress column's cells as a bar with the percentage centred on it. The text is drawn
 * twice: grey over the whole bar, then white clipped to the filled part, so its colour changes
 * exactly where the fill ends.
 */
#include "app/progress_delegate.h"

#include <QPainter>
#include <algorithm>

void TProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  const QVariant value = index.data(kProgressRole);
  if (!value.isValid()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  const int percent = std::clamp(value.toInt(), 0, 100);
  const QRect bar = option.rect.adjusted(2, 2, -2, -2);
  // Integer division truncates: 45 percent of a 146-pixel bar fills 6570 / 100 = 65 pixels.
  const QRect filled(bar.left(), bar.top(), bar.width() * percent / 100, bar.height());
  const QString text = QString::number(percent) + "%";

  painter->save();
  painter->fillRect(bar, QColor(QRgb(kProgressEmpty)));
  painter->setPen(QColor(QRgb(kProgressEmptyText)));
  painter->drawText(bar, Qt::AlignCenter, text);
  painter->fillRect(filled, QColor(QRgb(kProgressFill)));
  painter->setClipRect(filled);
  painter->setPen(Qt::white);
  painter->drawText(bar, Qt::AlignCenter, text);
  painter->setClipping(false);
  painter->setPen(QColor(QRgb(kProgressFill)));
  painter->drawRect(bar.adjusted(0, 0, -1, -1));
  painter->restore();
}
