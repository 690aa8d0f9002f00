// Skybox choice of a recording or a playback: default, solid colours, built-in and custom
// skyboxes from the game-resource catalogue, with a preview picture.
import { useCallback, useEffect, useRef, useState } from "react";
import { settingsApi } from "../../lib/api/settings";
import type { TranslateFn } from "../../lib/i18n/translate";
import { formatApiError } from "../../lib/api-error";
import { tNow } from "../../lib/i18n/use-t";
import {
  builtinSkyboxOptions,
  customSkyboxes,
  groupSkyboxes,
  isCustomSkybox,
  skyboxDisplayName,
  skyboxPreviewUrl,
  type SkyboxItem,
} from "../../lib/recording-settings/map-appearance";

export function useSkyboxCatalog(enabled: boolean) {
  const [items, setItems] = useState<SkyboxItem[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState("");
  const generation = useRef(0);
  const refresh = useCallback(async () => {
    const mine = ++generation.current;
    setLoading(true);
    try {
      const list = await settingsApi.listSkyboxes();
      if (mine !== generation.current) return;
      setItems(list);
      setError("");
    } catch (e) {
      if (mine !== generation.current) return;
      setError(formatApiError(e, tNow, "Failed to load skybox resources"));
    } finally {
      if (mine === generation.current) setLoading(false);
    }
  }, []);
  useEffect(() => {
    if (enabled) void refresh();
  }, [enabled, refresh]);
  return { items, loading, error, refresh };
}

export function SkyboxSelect({
  value,
  onChange,
  items,
  catalogError,
  weatherActive,
  rainHintKey = "record.skyboxRainSelectable",
  showPreview = true,
  disabled,
  t,
}: {
  value: string;
  onChange: (id: string) => void;
  items: SkyboxItem[];
  catalogError?: string;
  weatherActive: boolean;
  rainHintKey?: string;
  showPreview?: boolean;
  disabled?: boolean;
  t: TranslateFn;
}) {
  const { solidColor, standard } = groupSkyboxes(builtinSkyboxOptions(items));
  const custom = customSkyboxes(items);
  const missingCustom = isCustomSkybox(value) && !custom.some((c) => c.id === value);
  const preview = showPreview ? skyboxPreviewUrl(value, items) : null;
  const name = (id: string) => skyboxDisplayName(id, items.find((i) => i.id === id)?.display_name, t);
  return (
    <div className="skybox-select" data-testid="skybox-select">
      <label className="field">
        <span>{t("record.skyboxTitle")}</span>
        <select value={value} disabled={disabled} onChange={(e) => onChange(e.target.value)} aria-label={t("record.skyboxTitle")}>
          <option value="default">{weatherActive ? t("record.skyboxRainDefault") : t("record.skyboxDefault")}</option>
          {solidColor.length > 0 && (
            <optgroup label={t("record.skyboxSolidColorOptions")}>
              {solidColor.map((id) => (
                <option key={id} value={id}>
                  {name(id)}
                </option>
              ))}
            </optgroup>
          )}
          <optgroup label={t("record.skyboxBuiltinOptions")}>
            {standard.map((id) => (
              <option key={id} value={id}>
                {name(id)}
              </option>
            ))}
          </optgroup>
          {custom.length > 0 && (
            <optgroup label={t("record.skyboxCustomOptions")}>
              {custom.map((c) => (
                <option key={c.id} value={c.id}>
                  {name(c.id)}
                </option>
              ))}
            </optgroup>
          )}
          {missingCustom && (
            <option value={value} disabled>
              {t("record.skyboxMissingCustom")}
            </option>
          )}
        </select>
      </label>
      {weatherActive && <p className="hint">{t(rainHintKey)}</p>}
      {catalogError && <p className="hint">{t("record.skyboxCatalogUnavailable")}</p>}
      {preview && <img className="skybox-preview" src={preview} alt="" loading="lazy" />}
      {value !== "default" && <p className="hint">{t("record.skyboxSupportedMaps")}</p>}
    </div>
  );
}
