set(LAYERS platform/seam platform/line)
set(REACHES_platform/seam)
set(REACHES_platform/line platform/seam)
