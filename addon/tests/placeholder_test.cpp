// Replaced by the binding-layer suites.
