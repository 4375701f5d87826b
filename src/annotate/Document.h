#pragma once

#include "annotate/Annotation.h"
#include "annotate/RenderMode.h"
#include "annotate/Source.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <vector>

class QPainter;
class QUndoStack;

namespace capturo::annotate {

class CropCommand;

// One picture and the items drawn on it. Every user change goes through the undo stack;
// items are shared with the commands so an undone item stays alive while a command can
// still bring it back.
class Document : public QObject
{
    Q_OBJECT

public:
    using Item = std::shared_ptr<Annotation>;

    explicit Document(QObject *parent = nullptr);
    ~Document() override;

    void setImage(const QImage &image, double devicePixelRatio = 1.0);
    void setPixelSource(PixelFunction function);
    [[nodiscard]] QImage image() const { return m_image; }
    [[nodiscard]] double devicePixelRatio() const { return m_devicePixelRatio; }
    [[nodiscard]] QSizeF logicalSize() const;
    [[nodiscard]] QUndoStack *undoStack() const { return m_undoStack; }
    [[nodiscard]] qint64 revision() const { return m_revision; }

    [[nodiscard]] const std::vector<Item> &items() const { return m_items; }
    [[nodiscard]] int count() const { return int(m_items.size()); }
    // -1 when the item is not in the list.
    [[nodiscard]] int indexOf(const Annotation *item) const;
    // The list's own reference to the item, or null when it is not in the list.
    [[nodiscard]] Item sharedItem(const Annotation *item) const;

    // Direct list changes without undo, for the commands and for loading content.
    void insertAt(int index, Item item);
    Item takeAt(int index);
    void replaceAt(int index, Item item);

    void add(Item item);
    void remove(const Annotation *item);
    void replace(const Annotation *oldItem, Item newItem);
    void move(const Annotation *item, QPointF delta, bool alreadyApplied);
    void crop(const QRectF &rect);

    [[nodiscard]] Annotation *itemAt(QPointF point, double tolerance) const;
    [[nodiscard]] int nextStepNumber() const;
    void setHiddenItem(const Annotation *item);
    [[nodiscard]] const Annotation *hiddenItem() const { return m_hiddenItem.get(); }

    // The painter must already map document coordinates; an invalid exposed rectangle
    // paints every item.
    void paint(QPainter &painter, const QRectF &exposed,
               RenderMode mode = RenderMode::Everything) const;
    // Picture and items flattened at the picture's full device resolution.
    [[nodiscard]] QImage render(RenderMode mode = RenderMode::Everything) const;
    [[nodiscard]] Source source() const;
    [[nodiscard]] std::vector<Item> clonedItems(QPointF offset) const;

Q_SIGNALS:
    // A null rectangle means everything.
    void changed(const QRectF &area);
    void itemRemoved(const capturo::annotate::Annotation *item);
    void imageChanged();

private:
    friend class CropCommand;
    void swapPicture(const QImage &image, QPointF itemDelta);

    QUndoStack *m_undoStack = nullptr;
    std::vector<Item> m_items;
    // Held, not just pointed at, so that the pointer can never refer to a destroyed item.
    Item m_hiddenItem;
    QImage m_image;
    double m_devicePixelRatio = 1.0;
    PixelFunction m_pixelSource;
    qint64 m_revision = 1;
};

} // namespace capturo::annotate
