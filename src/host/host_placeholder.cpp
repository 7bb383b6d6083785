// Replaced by the host layer.
