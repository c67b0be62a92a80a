/* The output transform and world-coordinate pen moves as plug-ins see them,
   callable from C. */
#ifndef KX_VIEW_VWDRAWC_H
#define KX_VIEW_VWDRAWC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The current output transform: 16 doubles, row-major, world to device
   pixels; only the first two rows make a device point. */
double* vwGetCurOut(void);
/* Pen moves in world coordinates (three doubles), through the current line
   font's dashes when one is current. */
void fMoveTo(const double* point);
void fLineTo(const double* point);
/* Non-zero: objects are no longer queued for deferred drawing. */
void disableDrawingDeferlist(int32_t value);

#ifdef __cplusplus
}
#endif

#endif
