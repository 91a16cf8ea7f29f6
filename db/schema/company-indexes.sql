-- Secondary indexes of the company database: the ones the per-article statements need.

-- An article's movements in a warehouse within a window (both sales queries).
CREATE INDEX IX_DOCTOS_IN_DET_ART_ALM_FECHA ON DOCTOS_IN_DET (ARTICULO_ID, ALMACEN_ID, FECHA);
-- The kits that hold an article as a component.
CREATE INDEX IX_JUEGOS_DET_COMPONENTE ON JUEGOS_DET (COMPONENTE_ID);
-- A warehouse's profile.
CREATE INDEX IX_PERFIL_DIAS_INV_ALM_ALMACEN ON PERFIL_DIAS_INV_ALMACENES (ALMACEN_ID);
-- A warehouse by name.
CREATE INDEX IX_ALMACENES_NOMBRE ON ALMACENES (NOMBRE);
