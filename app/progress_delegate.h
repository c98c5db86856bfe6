// Draws the progress cell of a queue row: the percentage as a bar, blue
// with white text over the filled part, white with grey text over the rest.
// A cell without a value (a row not started yet) stays empty.
#pragma once

#include <QStyledItemDelegate>

// The item role that holds the percentage (int 0..100).
inline constexpr int kProgressRole = Qt::UserRole + 1;

class TProgressDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

// The bar's colours.
inline constexpr unsigned kProgressFill = 0x1e64c8;
inline constexpr unsigned kProgressEmpty = 0xffffff;
inline constexpr unsigned kProgressEmptyText = 0x808080;
