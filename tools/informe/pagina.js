'use strict';
// The preview's table and charts. The page's meta carries the description its writer laid the
// data out by (DisenoDatos.h): the script reads the two streams, zlib in Base64, by it alone.
(async () => {
const $ = id => document.getElementById(id);
const meta = JSON.parse($('meta').textContent);

async function inflar(id) {
  const texto = atob($(id).textContent);
  const bytes = new Uint8Array(texto.length);
  for (let i = 0; i < texto.length; ++i) bytes[i] = texto.charCodeAt(i);
  const flujo = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
  return new Uint8Array(await new Response(flujo).arrayBuffer());
}

// A value the description must have: a page whose description lacks it stops here, loudly.
const pide = (objeto, nombre) => {
  if (objeto[nombre] === undefined) throw new Error(`la descripción de los datos no tiene ${nombre}`);
  return objeto[nombre];
};
const D = pide(meta, 'diseno');
// The fixed-size types, which a part by columns reads as typed arrays.
const FIJOS = {u8: Uint8Array, i8: Int8Array, u16: Uint16Array, u32: Uint32Array, i32: Int32Array,
               f64: Float64Array};
const POTENCIAS = [1];
while (POTENCIAS.length <= pide(D.escala, 'maxima')) POTENCIAS.push(POTENCIAS.at(-1) * 10);
const BINARIA = pide(D.escala, 'binaria');

// One record of `partes` from position p: each part's fields by name (a list of them when the
// part repeats; typed arrays when it is by columns), and where the record ends.
function leer(bytes, p, partes) {
  const vista = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength), utf8 = new TextDecoder();
  const unicos = {}, salida = {};
  const varint = () => {
    let v = 0, m = 1, b;
    do { b = bytes[p++]; v += (b & 127) * m; m *= 128; } while (b & 128);
    return v;
  };
  const LECTORES = {
    u8: () => vista.getUint8(p++), i8: () => vista.getInt8(p++),
    u16: () => (p += 2, vista.getUint16(p - 2, true)), u32: () => (p += 4, vista.getUint32(p - 4, true)),
    i32: () => (p += 4, vista.getInt32(p - 4, true)), f64: () => (p += 8, vista.getFloat64(p - 8, true)),
    varint,
    cantidad: escala => {
      if (escala === BINARIA) return LECTORES.f64();
      const z = varint();
      return (z % 2 ? -(z + 1) / 2 : z / 2) / POTENCIAS[escala];
    },
    texto: largo => utf8.decode(bytes.subarray(p, p += largo)),
  };
  const registro = campos => {
    const r = {};
    for (const c of campos) {
      const segun = c.segun === undefined ? undefined : c.segun in r ? r[c.segun] : pide(unicos, c.segun);
      r[c.nombre] = pide(LECTORES, c.tipo)(segun);
    }
    return r;
  };
  for (const parte of partes) {
    if (parte.veces === undefined) {
      Object.assign(unicos, salida[parte.nombre] = registro(parte.campos));
      continue;
    }
    const veces = pide(unicos, parte.veces);
    if (parte.porColumnas) {
      const columnas = salida[parte.nombre] = {};
      for (const c of parte.campos) {
        const Tipo = pide(FIJOS, c.tipo), fin = p + veces * Tipo.BYTES_PER_ELEMENT;
        columnas[c.nombre] = new Tipo(bytes.slice(p, fin).buffer);
        p = fin;
      }
    } else {
      salida[parte.nombre] = Array.from({length: veces}, () => registro(parte.campos));
    }
  }
  return {valores: salida, fin: p};
}

// The rows, column by column, and the names by article id.
function leerTabla(bytes) {
  const columnas = D.bloque.find(parte => parte.porColumnas);
  const col = {}, nombres = new Map();
  for (const c of columnas.campos) col[c.nombre] = new (pide(FIJOS, c.tipo))(meta.filas);
  let p = 0, fila = 0;
  while (p < bytes.length) {
    const {valores, fin} = leer(bytes, p, D.bloque);
    for (const a of pide(valores, 'articulos')) nombres.set(a.articulo, a.nombre);
    for (const c of columnas.campos) col[c.nombre].set(valores[columnas.nombre][c.nombre], fila);
    fila += valores[columnas.nombre][columnas.campos[0].nombre].length;
    p = fin;
  }
  return {col, nombres};
}

const {col: c, nombres} = leerTabla(await inflar('tabla'));
const N = meta.filas;
const CALCULADO = pide(D.estado, 'calculado');
const calculado = i => (c.estado[i] & CALCULADO) !== 0;
const nombre = i => nombres.get(c.articulo[i]);
const almacen = i => meta.almacenes[c.almacen[i]];
const clave = i => almacen(i) + '/' + c.articulo[i];
const num = x => Number.isNaN(x) ? '' : (Math.round(x * 100000) / 100000).toString();
const cambio = i => c.maximo[i] - (Number.isNaN(c.antesMax[i]) ? 0 : c.antesMax[i]);
const cambia = i => ['Max', 'Min', 'Reorden'].some((k, j) =>
    Number.isNaN(c['antes' + k][i]) || c['antes' + k][i] !== [c.maximo, c.minimo, c.reorden][j][i]);

// Names and warehouses sort by their rank in Spanish order; everything else by its number.
const orden = new Intl.Collator('es');
const rangoNombre = new Map([...nombres.keys()]
    .sort((a, b) => orden.compare(nombres.get(a), nombres.get(b))).map((id, k) => [id, k]));
const rangoAlmacen = meta.almacenes.map((a, k) => k)
    .sort((a, b) => orden.compare(meta.almacenes[a], meta.almacenes[b]))
    .reduce((r, a, k) => (r[a] = k, r), []);
const minusculas = new Map([...nombres].map(([id, n]) => [id, n.toLowerCase()]));
const siCalc = (f, g) => i => calculado(i) ? f(i) : g;
const nivel = arr => ({ver: i => calculado(i) ? num(arr[i]) : '', orden: siCalc(i => arr[i], -Infinity)});
const antes = arr => ({ver: i => num(arr[i]), orden: i => Number.isNaN(arr[i]) ? -Infinity : arr[i]});
const COLUMNAS = [
  {titulo: 'Almacén', texto: true, ver: almacen, orden: i => rangoAlmacen[c.almacen[i]]},
  {titulo: 'Id', ver: i => c.articulo[i], orden: i => c.articulo[i]},
  {titulo: 'Artículo', texto: true, ver: nombre, orden: i => rangoNombre.get(c.articulo[i])},
  {titulo: 'VPD', ...nivel(c.vpd)},
  {titulo: 'Perfil de días', ver: i => calculado(i) ?
       [c.diasMax[i], c.diasMin[i], c.diasEntrega[i]].join(',') : '',
   orden: siCalc(i => c.diasMax[i], -Infinity)},
  {titulo: 'Máximo antes', ...antes(c.antesMax)},
  {titulo: 'Mínimo antes', ...antes(c.antesMin)},
  {titulo: 'Reorden antes', ...antes(c.antesReorden)},
  {titulo: 'Máximo', ...nivel(c.maximo)},
  {titulo: 'Mínimo', ...nivel(c.minimo)},
  {titulo: 'Reorden', ...nivel(c.reorden)},
  {titulo: 'Cambio del máximo', clase: 'd',
   ver: i => calculado(i) ? (cambio(i) > 0 ? '+' : '') + num(cambio(i)) : '',
   orden: siCalc(i => Math.abs(cambio(i)), -Infinity)},
];

// The view: the rows that pass the filters, in the chosen order.
const estado = {filtro: '', almacen: '', mostrar: 'calculados', col: COLUMNAS.length - 1, dir: -1,
                abierta: -1};
let vista = new Uint32Array(0);
function filtrar() {
  const f = estado.filtro.toLowerCase(), a = estado.almacen === '' ? -1 : Number(estado.almacen);
  const pasa = i =>
      (estado.mostrar === 'omitidos' ? !calculado(i)
       : calculado(i) && (estado.mostrar !== 'cambios' || cambia(i))) &&
      (a < 0 || c.almacen[i] === a) && (!f || minusculas.get(c.articulo[i]).includes(f));
  const filas = [];
  for (let i = 0; i < N; ++i) if (pasa(i)) filas.push(i);
  const valor = COLUMNAS[estado.col].orden, llave = new Float64Array(N);
  for (const i of filas) llave[i] = valor(i);
  filas.sort((x, y) => (llave[x] - llave[y]) * estado.dir || x - y);
  vista = Uint32Array.from(filas);
  $('cuenta').textContent = `${vista.length} artículos`;
  document.querySelectorAll('#articulos th').forEach((th, k) =>
      th.className = (COLUMNAS[k].texto ? 't ' : '') + (k === estado.col ? 'orden-' + estado.dir : ''));
  $('marco').scrollTop = 0;
  pintar();
}

// Only the rows in sight are in the document; two empty rows stand for the others.
const marco = $('marco'), cuerpo = document.querySelector('#articulos tbody');
let alto = 0;
function hueco(filas) {
  const tr = document.createElement('tr'), td = document.createElement('td');
  tr.className = 'hueco'; td.colSpan = COLUMNAS.length; td.style.height = filas * alto + 'px';
  tr.appendChild(td);
  return tr;
}
function fila(pos) {
  const i = vista[pos], tr = document.createElement('tr');
  tr.className = 'fila' + (calculado(i) ? (cambio(i) > 0 ? ' sube' : cambio(i) < 0 ? ' baja' : '') : '') +
      (i === estado.abierta ? ' abierta' : '');
  tr.dataset.clave = clave(i);
  tr.dataset.pos = pos;
  for (const columna of COLUMNAS) {
    const td = document.createElement('td');
    td.textContent = columna.ver(i);
    if (columna.texto) td.className = 't';
    else if (columna.clase) td.className = columna.clase;
    tr.appendChild(td);
  }
  tr.addEventListener('click', () => abrir(i));
  return tr;
}
function pintar() {
  if (!alto && vista.length) {
    cuerpo.replaceChildren(fila(0));
    alto = cuerpo.firstChild.getBoundingClientRect().height || 20;
  }
  const visibles = Math.ceil(marco.clientHeight / (alto || 20)) + 20;
  const primera = Math.max(0, Math.min(Math.floor(marco.scrollTop / (alto || 20)) - 10,
                                       vista.length - visibles));
  const ultima = Math.min(vista.length, primera + visibles);
  const filas = [hueco(primera)];
  for (let pos = primera; pos < ultima; ++pos) filas.push(fila(pos));
  filas.push(hueco(vista.length - ultima));
  cuerpo.replaceChildren(...filas);
}
marco.addEventListener('scroll', () => requestAnimationFrame(pintar));

// An article's periods, read from the series only when its chart opens.
const SIN_SERIE = pide(D.sin, 'serie'), SIN_DIAS = pide(D.sin, 'dias');
const ALTO = pide(D.descarte, 'alto'), BAJO = pide(D.descarte, 'bajo');
const CONSERVADO = pide(D.descarte, 'conservado');
let series = null;
async function periodos(i) {
  if (c.serie[i] === SIN_SERIE) return [];
  if (!series) series = await inflar('series');
  const s = leer(series, c.serie[i], D.serie).valores;
  return pide(s, 'periodos').map((v, k) => ({
    numero: meta.periodos[k].numero, dias: meta.periodos[k].dias, ventas: v.ventas,
    juegos: v.juegos, descarte: pide(s, 'descartes')[k].descarte}));
}

function grafica(lista) {
  const NS = 'http://www.w3.org/2000/svg';
  const w = Math.max(240, lista.length * 26 + 60), h = 180, base = 140, izq = 40;
  const svg = document.createElementNS(NS, 'svg');
  svg.setAttribute('width', w); svg.setAttribute('height', h); svg.setAttribute('role', 'img');
  const tope = Math.max(1e-9, ...lista.map(p => Math.max(0, p.ventas) + Math.max(0, p.juegos)));
  const y = q => base - q / tope * 120;
  const el = (tag, at, texto) => {
    const e = document.createElementNS(NS, tag);
    for (const k in at) e.setAttribute(k, at[k]);
    if (texto !== undefined) e.textContent = texto;
    svg.appendChild(e);
    return e;
  };
  lista.forEach((p, k) => {
    const x = izq + k * 26;
    const descarte = p.descarte === ALTO ? ' alto' : p.descarte === BAJO ? ' bajo' : '';
    const ventas = Math.max(0, p.ventas), juegos = Math.max(0, p.juegos);
    el('rect', {x, y: y(ventas), width: 20, height: base - y(ventas), class: 'ventas' + descarte});
    el('rect', {x, y: y(ventas + juegos), width: 20, height: y(ventas) - y(ventas + juegos),
                class: 'juegos' + descarte});
    el('text', {x: x + 2, y: base + 12}, p.numero ? String(p.numero) : 'P');
    if (p.dias !== SIN_DIAS) el('text', {x: x + 2, y: base + 24}, p.dias + 'd');
  });
  const considerados = lista.filter(p => p.descarte === CONSERVADO);
  if (considerados.length) {
    const prom = considerados.reduce((s, p) => s + p.ventas + p.juegos, 0) / considerados.length;
    el('line', {x1: izq - 4, x2: w - 4, y1: y(prom), y2: y(prom), class: 'promedio'});
  }
  return svg;
}

async function abrir(i) {
  const detalle = $('detalle');
  if (estado.abierta === i) {
    estado.abierta = -1;
    detalle.hidden = true;
    pintar();
    return;
  }
  estado.abierta = i;
  pintar();
  const lista = await periodos(i);
  const suma = lista.filter(p => p.descarte === CONSERVADO).reduce((s, p) => s + p.ventas + p.juegos, 0);
  const titulo = document.createElement('h3');
  titulo.textContent = `${almacen(i)} · ${c.articulo[i]} ${nombre(i)}`;
  const resumen = document.createElement('p');
  resumen.id = 'venta';
  resumen.dataset.suma = suma;
  resumen.dataset.dias = c.dias[i];
  resumen.textContent = lista.length
      ? `Venta de los periodos considerados: ${num(suma)} en ${num(c.dias[i])} días; ` +
        `VPD ${num(c.vpd[i])}`
      : (calculado(i) ? 'Sin movimientos en la ventana.' : 'Su perfil no aplica: no se calcula.');
  detalle.replaceChildren(titulo, resumen, ...(lista.length ? [grafica(lista)] : []));
  detalle.hidden = false;
  detalle.dataset.clave = clave(i);
}

// Headers, filters and a link's own filter and article: #filtro=texto&almacen=0&abrir=Central/1
const cabeza = document.querySelector('#articulos thead tr');
COLUMNAS.forEach((columna, k) => {
  const th = document.createElement('th');
  th.textContent = columna.titulo;
  th.addEventListener('click', () => {
    estado.dir = estado.col === k ? -estado.dir : 1;
    estado.col = k;
    filtrar();
  });
  cabeza.appendChild(th);
});
for (const id of ['filtro', 'almacen', 'mostrar']) {
  $(id).addEventListener(id === 'filtro' ? 'input' : 'change', e => {
    estado[id] = e.target.value;
    filtrar();
  });
}
const pedido = new URLSearchParams(location.hash.slice(1));
for (const id of ['filtro', 'almacen', 'mostrar'])
  if (pedido.get(id) !== null) estado[id] = $(id).value = pedido.get(id);
filtrar();
if (pedido.get('abrir')) {
  let i = 0;
  while (i < N && clave(i) !== pedido.get('abrir')) ++i;
  if (i < N) {
    const pos = vista.indexOf(i);
    if (pos >= 0) marco.scrollTop = pos * alto;
    await abrir(i);
  }
}
document.documentElement.dataset.listo = '1';
document.dispatchEvent(new Event('informe-listo'));
})();
