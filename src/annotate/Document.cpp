#include "annotate/Document.h"

#include "annotate/StepAnnotation.h"

#include <QCoreApplication>
#include <QPainter>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>
#include <utility>

namespace capturo::annotate {

namespace {

const char *const commandContext = "capturo::annotate::Document";

QRect deviceRect(const QRectF &logical, double ratio, const QRect &bounds)
{
    return QRectF(logical.topLeft() * ratio, logical.size() * ratio).toAlignedRect() & bounds;
}

bool drawn(const Annotation &item, RenderMode mode)
{
    return mode == RenderMode::Everything || item.hidesPicture();
}

class AddCommand : public QUndoCommand
{
public:
    AddCommand(Document *document, Document::Item item, int index)
        : QUndoCommand(QCoreApplication::translate(commandContext, "Add"))
        , m_document(document)
        , m_item(std::move(item))
        , m_index(index)
    {}
    void redo() override { m_document->insertAt(m_index, m_item); }
    void undo() override { (void)m_document->takeAt(m_index); }

private:
    Document *m_document;
    Document::Item m_item;
    int m_index;
};

class RemoveCommand : public QUndoCommand
{
public:
    RemoveCommand(Document *document, Document::Item item, int index)
        : QUndoCommand(QCoreApplication::translate(commandContext, "Delete"))
        , m_document(document)
        , m_item(std::move(item))
        , m_index(index)
    {}
    void redo() override { (void)m_document->takeAt(m_index); }
    void undo() override { m_document->insertAt(m_index, m_item); }

private:
    Document *m_document;
    Document::Item m_item;
    int m_index;
};

class ReplaceCommand : public QUndoCommand
{
public:
    ReplaceCommand(Document *document, Document::Item oldItem, Document::Item newItem, int index)
        : QUndoCommand(QCoreApplication::translate(commandContext, "Change"))
        , m_document(document)
        , m_oldItem(std::move(oldItem))
        , m_newItem(std::move(newItem))
        , m_index(index)
    {}
    void redo() override { m_document->replaceAt(m_index, m_newItem); }
    void undo() override { m_document->replaceAt(m_index, m_oldItem); }

private:
    Document *m_document;
    Document::Item m_oldItem;
    Document::Item m_newItem;
    int m_index;
};

class MoveCommand : public QUndoCommand
{
public:
    MoveCommand(Document *document, Document::Item item, QPointF delta, bool alreadyApplied)
        : QUndoCommand(QCoreApplication::translate(commandContext, "Move"))
        , m_document(document)
        , m_item(std::move(item))
        , m_delta(delta)
        , m_alreadyApplied(alreadyApplied)
    {}
    void redo() override
    {
        // The controller already moved the item live while it was dragged.
        if (m_alreadyApplied) {
            m_alreadyApplied = false;
            return;
        }
        shift(m_delta);
    }
    void undo() override { shift(-m_delta); }

private:
    void shift(QPointF delta)
    {
        const QRectF before = m_item->boundingRect();
        m_item->translate(delta);
        Q_EMIT m_document->changed(before.united(m_item->boundingRect()));
    }

    Document *m_document;
    Document::Item m_item;
    QPointF m_delta;
    bool m_alreadyApplied;
};

} // namespace

class CropCommand : public QUndoCommand
{
public:
    CropCommand(Document *document, QImage oldImage, QImage croppedImage, QPointF offset)
        : QUndoCommand(QCoreApplication::translate(commandContext, "Crop"))
        , m_document(document)
        , m_oldImage(std::move(oldImage))
        , m_croppedImage(std::move(croppedImage))
        , m_offset(offset)
    {}
    void redo() override { m_document->swapPicture(m_croppedImage, -m_offset); }
    void undo() override { m_document->swapPicture(m_oldImage, m_offset); }

private:
    Document *m_document;
    QImage m_oldImage;
    QImage m_croppedImage;
    QPointF m_offset;
};

Document::Document(QObject *parent)
    : QObject(parent)
    , m_undoStack(new QUndoStack(this))
{}

Document::~Document()
{
    // The commands refer back to this document; make sure none outlives it.
    delete m_undoStack;
    m_undoStack = nullptr;
}

void Document::setImage(const QImage &image, double devicePixelRatio)
{
    m_image = image;
    m_devicePixelRatio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    ++m_revision;
    Q_EMIT imageChanged();
    Q_EMIT changed(QRectF());
}

void Document::setPixelSource(PixelFunction function)
{
    m_pixelSource = std::move(function);
    ++m_revision;
}

QSizeF Document::logicalSize() const
{
    return QSizeF(m_image.size()) / m_devicePixelRatio;
}

int Document::indexOf(const Annotation *item) const
{
    if (!item)
        return -1;
    const auto found = std::find_if(m_items.begin(), m_items.end(), [item](const Item &candidate) {
        return candidate.get() == item;
    });
    return found == m_items.end() ? -1 : int(found - m_items.begin());
}

Document::Item Document::sharedItem(const Annotation *item) const
{
    const int index = indexOf(item);
    return index < 0 ? nullptr : m_items[size_t(index)];
}

void Document::insertAt(int index, Item item)
{
    if (!item)
        return;
    index = std::clamp(index, 0, count());
    const QRectF area = item->boundingRect();
    m_items.insert(m_items.begin() + index, std::move(item));
    Q_EMIT changed(area);
}

Document::Item Document::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    Item item = m_items[size_t(index)];
    m_items.erase(m_items.begin() + index);
    Q_EMIT itemRemoved(item.get());
    Q_EMIT changed(item->boundingRect());
    return item;
}

void Document::replaceAt(int index, Item item)
{
    if (index < 0 || index >= count() || !item)
        return;
    Item old = std::exchange(m_items[size_t(index)], std::move(item));
    Q_EMIT itemRemoved(old.get());
    Q_EMIT changed(old->boundingRect().united(m_items[size_t(index)]->boundingRect()));
}

void Document::add(Item item)
{
    if (!item)
        return;
    m_undoStack->push(new AddCommand(this, std::move(item), count()));
}

void Document::remove(const Annotation *item)
{
    const int index = indexOf(item);
    if (index < 0)
        return;
    m_undoStack->push(new RemoveCommand(this, m_items[size_t(index)], index));
}

void Document::replace(const Annotation *oldItem, Item newItem)
{
    const int index = indexOf(oldItem);
    if (index < 0 || !newItem || indexOf(newItem.get()) >= 0)
        return;
    m_undoStack->push(new ReplaceCommand(this, m_items[size_t(index)], std::move(newItem), index));
}

void Document::move(const Annotation *item, QPointF delta, bool alreadyApplied)
{
    const int index = indexOf(item);
    if (index < 0 || (delta.x() == 0 && delta.y() == 0))
        return;
    m_undoStack->push(new MoveCommand(this, m_items[size_t(index)], delta, alreadyApplied));
}

void Document::crop(const QRectF &rect)
{
    if (m_image.isNull())
        return;
    const QRect device = deviceRect(rect, m_devicePixelRatio, m_image.rect());
    if (device.isEmpty() || device == m_image.rect())
        return;
    const QPointF offset(device.left() / m_devicePixelRatio, device.top() / m_devicePixelRatio);
    m_undoStack->push(new CropCommand(this, m_image, m_image.copy(device), offset));
}

void Document::swapPicture(const QImage &image, QPointF itemDelta)
{
    m_image = image;
    ++m_revision;
    for (const Item &item : m_items)
        item->translate(itemDelta);
    Q_EMIT imageChanged();
    Q_EMIT changed(QRectF());
}

Annotation *Document::itemAt(QPointF point, double tolerance) const
{
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        if ((*it)->hitTest(point, tolerance))
            return it->get();
    }
    return nullptr;
}

int Document::nextStepNumber() const
{
    int largest = 0;
    for (const Item &item : m_items) {
        if (item->kind == Annotation::Step)
            largest = std::max(largest, static_cast<const StepAnnotation &>(*item).number);
    }
    return largest + 1;
}

void Document::setHiddenItem(const Annotation *item)
{
    if (item == m_hiddenItem.get())
        return;
    Item previous = std::exchange(m_hiddenItem, sharedItem(item));
    if (previous)
        Q_EMIT changed(previous->boundingRect());
    if (m_hiddenItem)
        Q_EMIT changed(m_hiddenItem->boundingRect());
}

void Document::paint(QPainter &painter, const QRectF &exposed, RenderMode mode) const
{
    const Source pixels = source();
    const bool cull = exposed.isValid();
    for (const Item &item : m_items) {
        if (item == m_hiddenItem || !drawn(*item, mode))
            continue;
        if (cull && !item->boundingRect().intersects(exposed))
            continue;
        item->paint(painter, pixels);
    }
}

QImage Document::render(RenderMode mode) const
{
    if (m_image.isNull())
        return {};
    QImage result = m_image.convertToFormat(
        m_image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    result.setDevicePixelRatio(1.0);
    if (m_items.empty())
        return result;
    const Source pixels = source();
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.scale(m_devicePixelRatio, m_devicePixelRatio);
    painter.setClipRect(QRectF(QPointF(0, 0), logicalSize()));
    for (const Item &item : m_items) {
        if (drawn(*item, mode))
            item->paint(painter, pixels);
    }
    painter.end();
    return result;
}

Source Document::source() const
{
    if (m_pixelSource)
        return Source{m_pixelSource, m_revision};
    if (m_image.isNull())
        return Source{};
    const QImage picture = m_image;
    const double ratio = m_devicePixelRatio;
    auto pixels = [picture, ratio](const QRectF &logical) -> SourcePixels {
        const QRect device = deviceRect(logical, ratio, picture.rect());
        if (device.isEmpty())
            return {};
        return SourcePixels{picture.copy(device),
                            QRectF(device.left() / ratio, device.top() / ratio,
                                   device.width() / ratio, device.height() / ratio)};
    };
    return Source{std::move(pixels), m_revision};
}

std::vector<Document::Item> Document::clonedItems(QPointF offset) const
{
    std::vector<Item> copies;
    copies.reserve(m_items.size());
    for (const Item &item : m_items) {
        Item copy = item->clone();
        copy->translate(offset);
        copies.push_back(std::move(copy));
    }
    return copies;
}

} // namespace capturo::annotate
