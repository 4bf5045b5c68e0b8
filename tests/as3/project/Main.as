package {
import world.xForest;
import world.xEmpty;
import level.xMixed;
import ui.xIcons;
import ui.xKanji;
import ui.x狼_;
import ui.xAtlas_2x;
import org.flixel.xData;

// Uses every class that embedgen wrote for the test tree.
public class Main {
  public function Main() {
    var gfx:gfxLoad = new gfxLoad();
    xForest.initData(gfx);
    xEmpty.initData(gfx);
    xMixed.initData(gfx);
    xIcons.initData(gfx);
    xKanji.initData(gfx);
    x狼_.initData(gfx);
    xAtlas_2x.initData(gfx);
    xItems.initData(gfx);
    xData.initData(gfx);
    xHud.initData(gfx);
  }
}
}
