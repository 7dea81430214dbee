/*
 * Implements a GObject paintable that keeps one picture and draws it with hard pixel edges at a
 * whole-number scale. A new paintable starts at scale 1 and holds its own reference to the
 * texture. Changing the scale drops both cached copies, builds the enlarged texture at once and
 * announces new contents; the next snapshot then turns that texture, or the original at scale 1,
 * into the cairo surface that later frames reuse. The reported size comes from the original
 * texture, so layout doesn't depend on the scale.
 */
#include "components/crisp_paintable.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

// A small GObject of our own: gtkmm 4.8 has no C++ way to implement GdkPaintable's snapshot.
struct TwCrispPaintable {
    // Must stay the first member: GObject casts rely on the instance starting with its parent.
    GObject parent;
    GdkTexture* texture;       // the picture as stored
    GdkTexture* scaled;        // the picture upscaled by `scale`, null at scale 1
    cairo_surface_t* surface;  // what is drawn: the picture at `scale`, made when first drawn
    int scale;
};

struct TwCrispPaintableClass {
    GObjectClass parent_class;
};

namespace {

GType tw_crisp_paintable_get_type();
#define TW_CRISP_PAINTABLE(obj) \
    (G_TYPE_CHECK_INSTANCE_CAST((obj), tw_crisp_paintable_get_type(), TwCrispPaintable))
#define TW_IS_CRISP_PAINTABLE(obj) \
    (G_TYPE_CHECK_INSTANCE_TYPE((obj), tw_crisp_paintable_get_type()))

// Drawn from a cairo surface, not as a texture: the renderer paints a surface only where the
// frame changed, but copies a texture whole on every frame, and the logos move on every frame
// of the roll.
void snapshot(GdkPaintable* paintable, GdkSnapshot* snapshot, double width, double height) {
    auto* self = TW_CRISP_PAINTABLE(paintable);
    // A zero factor in cairo_scale below would put the cairo context into an error state.
    if (width <= 0 || height <= 0) {
        return;
    }
    if (!self->surface) {
        GdkTexture* texture = self->scaled ? self->scaled : self->texture;
        const int w = gdk_texture_get_width(texture), h = gdk_texture_get_height(texture);
        self->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        // Cairo requires a flush before its pixels are written directly, and mark_dirty afterwards
        // so that it notices them.
        cairo_surface_flush(self->surface);
        gdk_texture_download(texture, cairo_image_surface_get_data(self->surface),
                             static_cast<gsize>(cairo_image_surface_get_stride(self->surface)));
        cairo_surface_mark_dirty(self->surface);
        // Makes the surface measure in logical pixels: a 16-pixel picture at scale 2 fills 32
        // surface pixels but still counts as 16 wide, so the drawing below can use the original
        // texture's size at every scale.
        cairo_surface_set_device_scale(self->surface, self->scale, self->scale);
    }
    const graphene_rect_t bounds =
        GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    cairo_t* cr = gtk_snapshot_append_cairo(GTK_SNAPSHOT(snapshot), &bounds);
    const int w = gdk_texture_get_width(self->texture), h = gdk_texture_get_height(self->texture);
    cairo_scale(cr, width / w, height / h);
    cairo_set_source_surface(cr, self->surface, 0, 0);
    // The filter belongs to the pattern that cairo_set_source_surface just made, so it can't be
    // set earlier.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_destroy(cr);
}

int intrinsic_width(GdkPaintable* paintable) {
    return gdk_texture_get_width(TW_CRISP_PAINTABLE(paintable)->texture);
}

int intrinsic_height(GdkPaintable* paintable) {
    return gdk_texture_get_height(TW_CRISP_PAINTABLE(paintable)->texture);
}

GdkPaintableFlags flags(GdkPaintable*) {
    return GDK_PAINTABLE_STATIC_SIZE;  // the look changes with the scale, the size never
}

void paintable_init(GdkPaintableInterface* iface) {
    iface->snapshot = snapshot;
    iface->get_intrinsic_width = intrinsic_width;
    iface->get_intrinsic_height = intrinsic_height;
    iface->get_flags = flags;
}

// Also declares the init and class_init functions and the parent class pointer that the code below
// uses.
G_DEFINE_TYPE_WITH_CODE(TwCrispPaintable, tw_crisp_paintable, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GDK_TYPE_PAINTABLE, paintable_init))

void tw_crisp_paintable_finalize(GObject* object) {
    auto* self = TW_CRISP_PAINTABLE(object);
    g_clear_object(&self->scaled);
    g_clear_object(&self->texture);
    g_clear_pointer(&self->surface, cairo_surface_destroy);
    // Comes last, since the parent's finalize ends the instance.
    G_OBJECT_CLASS(tw_crisp_paintable_parent_class)->finalize(object);
}

void tw_crisp_paintable_class_init(TwCrispPaintableClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = tw_crisp_paintable_finalize;
}

void tw_crisp_paintable_init(TwCrispPaintable* self) {
    self->texture = nullptr;
    self->scaled = nullptr;
    self->surface = nullptr;
    self->scale = 1;
}

// `texture` with every pixel repeated `scale` times across and down.
GdkTexture* upscaled(GdkTexture* texture, int scale) {
    const int w = gdk_texture_get_width(texture);
    const int h = gdk_texture_get_height(texture);
    const gsize stride = static_cast<gsize>(w) * 4;
    std::vector<guchar> pixels(stride * h);
    gdk_texture_download(texture, pixels.data(), stride);  // premultiplied B, G, R, A
    // A 3 by 2 picture at scale 2 has a stride of 12 bytes, a big stride of 24 and a buffer of 24
    // * 2 * 2 = 96 bytes.
    const gsize big_stride = stride * scale;
    auto* big = static_cast<guchar*>(g_malloc(big_stride * h * scale));
    for (int y = 0; y < h; ++y) {
        guchar* row = big + big_stride * (static_cast<gsize>(y) * scale);
        for (int x = 0; x < w; ++x) {
            for (int i = 0; i < scale; ++i) {
                std::copy_n(&pixels[stride * y + x * 4], 4,
                            row + (static_cast<gsize>(x) * scale + i) * 4);
            }
        }
        // The first row of the block is complete by now, so the other scale - 1 rows are plain
        // copies of it.
        for (int i = 1; i < scale; ++i) {
            std::copy_n(row, big_stride, row + big_stride * i);
        }
    }
    // Takes over the buffer and releases it with g_free, which is why it came from g_malloc.
    GBytes* bytes = g_bytes_new_take(big, big_stride * h * scale);
    GdkTexture* result =
        gdk_memory_texture_new(w * scale, h * scale, GDK_MEMORY_DEFAULT, bytes, big_stride);
    g_bytes_unref(bytes);
    return result;
}

}  // namespace

namespace tradewick::components {

Glib::RefPtr<Gdk::Paintable> make_crisp_paintable(const Glib::RefPtr<Gdk::Texture>& texture) {
    auto* self =
        static_cast<TwCrispPaintable*>(g_object_new(tw_crisp_paintable_get_type(), nullptr));
    self->texture = GDK_TEXTURE(g_object_ref(texture->gobj()));
    return Glib::wrap(GDK_PAINTABLE(self));  // takes our reference
}

bool set_crisp_scale(const Glib::RefPtr<Gdk::Paintable>& paintable, int scale) {
    if (!paintable || !TW_IS_CRISP_PAINTABLE(paintable->gobj())) {
        return false;
    }
    auto* self = TW_CRISP_PAINTABLE(paintable->gobj());
    // Zero and negative scales become 1. The upper limit bounds memory, which grows with the
    // square: scale 8 already needs 64 times the pixels.
    scale = std::clamp(scale, 1, 8);
    if (scale == self->scale) {
        return true;
    }
    self->scale = scale;
    // Both were made for the old scale; snapshot would go on drawing a surface left here.
    g_clear_object(&self->scaled);
    g_clear_pointer(&self->surface, cairo_surface_destroy);
    if (scale > 1) {
        self->scaled = upscaled(self->texture, scale);
    }
    gdk_paintable_invalidate_contents(GDK_PAINTABLE(self));
    return true;
}

}  // namespace tradewick::components
