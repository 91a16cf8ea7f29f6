-- The in-engine reference of the benchmark: the per-article work of a run done inside the
-- engine, on the same database. For each active article linked to the warehouse: the same
-- profile call, the same two sales queries (own movements and movements as a kit component),
-- weekly buckets keyed year x 100 + ISO week from the window's first week (wrapping after 52;
-- movements of any other week left out), the highest and lowest buckets dropped (sorted with
-- ORDER BY: with weekly periods the order among equal quantities changes no result; buckets
-- without movements count as zeros), the kept sum divided by the weekly working-day count when
-- it is above 0, the level formulas with halves rounded to the even neighbour, and the same
-- ACT_NIVELES_ARTICULOS call.

-- The stored levels before any run, so that every run starts from the same rows.
CREATE TABLE NIVELES_INICIAL (
    ARTICULO_ID INTEGER NOT NULL,
    ALMACEN_ID INTEGER NOT NULL,
    INVENTARIO_MAXIMO NUMERIC(18,5),
    INVENTARIO_MINIMO NUMERIC(18,5),
    PUNTO_REORDEN NUMERIC(18,5)
);

SET TERM ^ ;

CREATE PROCEDURE REF_REDONDEO (X DOUBLE PRECISION) RETURNS (R DOUBLE PRECISION)
AS
DECLARE F DOUBLE PRECISION;
BEGIN
    R = FLOOR(X);
    F = X - R;
    IF (F > 0.5 OR (F = 0.5 AND MOD(CAST(R AS BIGINT), 2) <> 0)) THEN R = R + 1;
END^

CREATE PROCEDURE REF_NIVELES_ALMACEN (V_ALMACEN_ID INTEGER, V_FECHA_INI DATE, V_FECHA_FIN DATE,
    V_PERIODOS INTEGER, V_ALTOS INTEGER, V_BAJOS INTEGER, V_DIAS_LISTA INTEGER)
RETURNS (ARTICULOS INTEGER)
AS
DECLARE PERFIL INTEGER;
DECLARE TRASPASOS BOOLEAN;
DECLARE ART INTEGER;
DECLARE PID INTEGER;
DECLARE DMAX INTEGER;
DECLARE DMIN INTEGER;
DECLARE DENT INTEGER;
DECLARE APLICA BOOLEAN;
DECLARE Q DOUBLE PRECISION;
DECLARE N INTEGER;
DECLARE POS INTEGER;
DECLARE CEROS BOOLEAN;
DECLARE SUMA DOUBLE PRECISION;
DECLARE TOTAL_DIAS DOUBLE PRECISION;
DECLARE VPD DOUBLE PRECISION;
DECLARE IMAX DOUBLE PRECISION;
DECLARE IMIN DOUBLE PRECISION;
DECLARE PR DOUBLE PRECISION;
DECLARE Y0 INTEGER;
DECLARE P0 INTEGER;
BEGIN
    ARTICULOS = 0;
    SELECT FIRST 1 PERFIL_DIAS_INV_ALMACEN_ID, APLICA_SALIDAS_TRASPASOS
      FROM PERFIL_DIAS_INV_ALMACENES WHERE ALMACEN_ID = :V_ALMACEN_ID
      INTO :PERFIL, :TRASPASOS;
    IF (ROW_COUNT = 0) THEN EXIT;
    Y0 = EXTRACT(YEAR FROM V_FECHA_INI);
    P0 = EXTRACT(WEEK FROM V_FECHA_INI);
    -- Weekly working days: the list's entries are counted.
    TOTAL_DIAS = ABS(V_FECHA_FIN - V_FECHA_INI) + 1 - (7 - V_DIAS_LISTA) * V_PERIODOS
                 - V_DIAS_LISTA * (V_ALTOS + V_BAJOS);

    FOR SELECT A.ARTICULO_ID FROM ARTICULOS A JOIN ALMACENES_ART(A.ARTICULO_ID) B
          ON B.ALMACEN_ID = :V_ALMACEN_ID WHERE A.ESTATUS = 'A'
        INTO :ART
    DO BEGIN
        ARTICULOS = ARTICULOS + 1;
        EXECUTE PROCEDURE GET_PERFIL_DIAS_INV_ART (:PERFIL, :ART)
            RETURNING_VALUES :PID, :DMAX, :DMIN, :DENT, :APLICA;
        IF (COALESCE(APLICA, FALSE)) THEN
        BEGIN
            -- The bucket sums, highest first; POS is a sum's position among all the buckets,
            -- where the buckets without movements stand as zeros before the negative sums.
            SUMA = 0;
            POS = 0;
            CEROS = FALSE;
            FOR SELECT Q, COUNT(*) OVER () FROM (
                SELECT M.CLAVE, SUM(M.Q) AS Q FROM (
                    SELECT EXTRACT(YEAR FROM A.FECHA) * 100 + EXTRACT(WEEK FROM A.FECHA) AS CLAVE,
                           IIF(B.NATURALEZA_CONCEPTO = 'E', -A.UNIDADES, A.UNIDADES) AS Q
                      FROM DOCTOS_IN_DET AS A
                      JOIN DOCTOS_IN AS B ON A.DOCTO_IN_ID = B.DOCTO_IN_ID
                      JOIN CONCEPTOS_IN AS C ON (B.CONCEPTO_IN_ID = C.CONCEPTO_IN_ID)
                     WHERE A.FECHA BETWEEN :V_FECHA_INI AND :V_FECHA_FIN
                       AND A.ARTICULO_ID = :ART
                       AND A.ALMACEN_ID = :V_ALMACEN_ID
                       AND ((B.NATURALEZA_CONCEPTO = 'S' AND C.TIPO = 'V')
                        OR ((:TRASPASOS) AND C.ID_INTERNO = 't')
                        OR (B.NATURALEZA_CONCEPTO = 'E' AND C.TIPO = 'D'))
                       AND A.ROL IN ('N', 'C', 'S')
                    UNION ALL
                    SELECT EXTRACT(YEAR FROM A.FECHA) * 100 + EXTRACT(WEEK FROM A.FECHA),
                           IIF(B.NATURALEZA_CONCEPTO = 'E', -(A.UNIDADES * D.UNIDADES),
                               A.UNIDADES * D.UNIDADES)
                      FROM DOCTOS_IN_DET AS A
                      JOIN DOCTOS_IN AS B ON A.DOCTO_IN_ID = B.DOCTO_IN_ID
                      JOIN CONCEPTOS_IN AS C ON (B.CONCEPTO_IN_ID = C.CONCEPTO_IN_ID)
                      JOIN JUEGOS_DET AS D ON A.ARTICULO_ID = D.ARTICULO_ID
                       AND D.COMPONENTE_ID = :ART
                     WHERE A.FECHA BETWEEN :V_FECHA_INI AND :V_FECHA_FIN
                       AND A.ALMACEN_ID = :V_ALMACEN_ID
                       AND ((B.NATURALEZA_CONCEPTO = 'S' AND C.TIPO = 'V')
                        OR ((:TRASPASOS) AND C.ID_INTERNO = 't')
                        OR (B.NATURALEZA_CONCEPTO = 'E' AND C.TIPO = 'D' ))
                       AND A.ROL IN ('N', 'C', 'S')
                ) M
                GROUP BY M.CLAVE
                -- The keys of the buckets: the window's first week onwards, wrapping after 52.
                HAVING (:P0 <= 52 AND MOD(M.CLAVE, 100) BETWEEN 1 AND 52
                        AND (M.CLAVE / 100 - :Y0) * 52 + MOD(M.CLAVE, 100) - :P0
                            BETWEEN 0 AND :V_PERIODOS - 1)
                    OR (:P0 > 52 AND M.CLAVE / 100 = :Y0
                        AND MOD(M.CLAVE, 100) - :P0 BETWEEN 0 AND :V_PERIODOS - 1)
            ) ORDER BY Q DESC
            INTO :Q, :N
            DO BEGIN
                IF (NOT CEROS AND Q < 0) THEN
                BEGIN
                    POS = POS + V_PERIODOS - N;
                    CEROS = TRUE;
                END
                IF (POS >= V_ALTOS AND POS <= V_PERIODOS - V_BAJOS - 1) THEN SUMA = SUMA + Q;
                POS = POS + 1;
            END
            VPD = IIF(SUMA > 0, SUMA / TOTAL_DIAS, 0);
            EXECUTE PROCEDURE REF_REDONDEO (VPD * DMAX) RETURNING_VALUES :IMAX;
            EXECUTE PROCEDURE REF_REDONDEO (VPD * DMIN) RETURNING_VALUES :IMIN;
            IF (DENT = 0) THEN
                PR = COALESCE((SELECT PUNTO_REORDEN FROM NIVELES_ARTICULOS
                                WHERE ARTICULO_ID = :ART AND ALMACEN_ID = :V_ALMACEN_ID), 0);
            ELSE
                EXECUTE PROCEDURE REF_REDONDEO (VPD * DENT + IMIN) RETURNING_VALUES :PR;
            EXECUTE PROCEDURE ACT_NIVELES_ARTICULOS (:V_ALMACEN_ID, :ART, :IMAX, :IMIN, :PR);
        END
    END
END^

SET TERM ; ^

INSERT INTO NIVELES_INICIAL SELECT * FROM NIVELES_ARTICULOS;
COMMIT;
